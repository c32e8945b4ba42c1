// Suspending the always-on-top watchdog around a native dialog.
//
// While a command shows a dialog from the back end, the dialog must be able to come up above its
// window, so the command takes the window out of the watchdog's care and turns its always-on-top
// off for as long as it holds a `TopmostSuspension`. The process-wide list of exempt labels lives
// here, under one mutex that is held only to append, remove or copy; the watchdog reads it once
// per tick through `topmost_exempt_labels`.
//
// Threads: any. `suspend_topmost` and the guard's end run on the command's own thread (a task
// worker); the shell marshals the always-on-top change to the main thread. Nothing here fails:
// a missing window or a refused change is ignored.
#pragma once

#include <string>
#include <vector>

#include "shell/app.h"

namespace mirvane::desktop {

// Scoped guard: ends exactly once, when destroyed or at `end()`, whichever comes first, so
// every way out of the holder (answer, cancellation, error, exception) ends it. Movable only.
class [[nodiscard]] TopmostSuspension {
 public:
  TopmostSuspension(shell::AppPtr app, std::string label);
  TopmostSuspension(TopmostSuspension&& other) noexcept;
  TopmostSuspension& operator=(TopmostSuspension&&) = delete;
  TopmostSuspension(const TopmostSuspension&) = delete;
  TopmostSuspension& operator=(const TopmostSuspension&) = delete;
  ~TopmostSuspension();

  // Ends the suspension now (runs `resume_topmost`); later calls and the destructor do nothing.
  void end();
  const std::string& label() const { return label_; }

 private:
  friend void resume_topmost(TopmostSuspension& suspension);
  shell::AppPtr app_;
  std::string label_;
  bool active_ = true;
};

// Appends `label` to the exempt list (also when it is already there) and, when a window of that
// label exists, turns its always-on-top off. Always returns the guard.
TopmostSuspension suspend_topmost(shell::AppPtr app, std::string label);

// Runs when a guard ends; called through `TopmostSuspension`, not directly. Removes the first
// exempt entry equal to the guard's label and turns the window's always-on-top back on only
// when no entry for that label remains, so a second dialog still open for the same window is
// not covered by it.
void resume_topmost(TopmostSuspension& suspension);

// A copy of the exempt list in the order the labels were added (a label may repeat). The lock
// is held only for the copy; the watchdog compares labels exactly.
std::vector<std::string> topmost_exempt_labels();

}  // namespace mirvane::desktop
