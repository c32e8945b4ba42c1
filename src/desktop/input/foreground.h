// Which window of another application was last in front, so that the key commands can hand the
// focus back to it after a click on the dock made one of our windows active.
//
// Threads: the tracker thread (one per process, never joined) writes the word; the key commands
// on the main thread read it. The word is atomic and lock-free; nothing else is shared. It is
// never cleared: it may name a window that has been destroyed since, which the reader checks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace mirvane::desktop::input {

using WindowId = std::uint64_t;  // 0: none

extern std::atomic<WindowId> last_foreign_foreground_window;
extern std::atomic<bool> foreground_tracker_started;

// A change of the active window to `window`, owned by process `owner_pid` (0 when unknown).
// Stores it unless it is 0 or one of ours: our own windows, the dock above all, are what the
// focus must be taken back from, never what it goes back to.
void on_foreground_event(WindowId window, std::uint32_t owner_pid);

// Runs `body` on a new detached thread on the first call in the process; every later call does
// nothing. A thread that cannot be created stops the program with "failed to spawn thread" and
// the start-up failure code, like every start-up step (common/thread.h): the flag is set by
// then, so no later call would try again, and key delivery would silently lose its direct path
// for the rest of the run.
void start_tracker_once(std::function<void()> body);

}  // namespace mirvane::desktop::input
