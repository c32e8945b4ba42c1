// The watchdog's stacking model on an EWMH window manager (X11).
//
// Implements:
// - the topmost bit: `_NET_WM_STATE_ABOVE` in the window's `_NET_WM_STATE`;
// - the z-order: the root's `_NET_CLIENT_LIST_STACKING` (bottom to top). It and the windows'
//   states are read again only after a PropertyNotify says they changed;
// - a window above counts as topmost when it has ABOVE or is a dock-type window
//   (`_NET_WM_WINDOW_TYPE_DOCK`: panels play the part of the Windows taskbar); it is visible when
//   it is viewable and not `_NET_WM_STATE_HIDDEN`; its pid is `_NET_WM_PID` (0 when unset), its
//   title `_NET_WM_NAME`, or WM_NAME for clients that set only that;
// - a window's frame: its place on the root (through whatever frame holds it) grown by the
//   window manager's decorations (`_NET_FRAME_EXTENTS`), read afresh at each look;
// - re-assertion through `_NET_WM_STATE` client messages to the root window (add, or remove
//   then add), which the window manager carries out without moving or focusing the window.
// - over a fullscreen window (`keep_over`): ours becomes transient for it (WM_TRANSIENT_FOR).
//   Window managers put a focused fullscreen window above every ABOVE and dock-type window, as
//   EWMH's stacking order has it, and keep a window's transients above it; on openbox a
//   notification, splash, utility or dock type stays under the focused fullscreen window, and a
//   raise of our frame is redirected back into our layer, while a transient stays above it,
//   also when it is raised or activated again, and our window keeps out of the focus. The link
//   is dropped once the fullscreen window is gone, no longer fullscreen, not visible, on
//   another desktop than when linked or no longer over any of ours: at a tick, and between
//   ticks (`rest`) the moment the server reports a change of its state, its desktop or the
//   stacking list. A window manager hides and moves transients along with their window (openbox
//   in the same step as the window itself, so it cannot be kept from it), so our window is then
//   un-hidden (openbox takes `_NET_WM_STATE` remove HIDDEN) or sent back to its desktop; as the
//   window manager may report that after the fullscreen window's own change, that is looked at
//   again at every change for one check interval after the link went.
// - `await_change` waits for the PropertyNotify of the stacking list or of a state; `rest`
//   sleeps unless some window is kept over a fullscreen one, and then waits on the connection.
// - A window that is not mapped is not in the stacking list. It counts as topmost when the
//   program asked for it to stay on top and has nothing above it, so a hidden window is not
//   "sunk" for ever; re-asserting it goes through the shell, which applies the state when the
//   window is next shown (the window manager ignores state messages for unmapped windows).
// Cannot do on X11: a stacking order without an EWMH window manager (no stacking list: every
// window then counts as unmapped and is judged by what the program asked for); a window over a
// fullscreen window under a window manager that does not keep transients above their window
// (the log then says what the check saw: "sigue hundida").
//
// Threads: one thread (the watchdog's) uses an instance. It opens its own X connection when
// first needed (never for windows that are not realized) and retries at the next tick when the
// display cannot be opened. X errors on that connection are trapped: a window that vanished reads
// as gone, a refused request answers its X error code.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/topmost/watchdog.h"
#include "shell/app.h"

typedef struct _XDisplay Display;

namespace mirvane::desktop::x11 {

class X11Stacking final : public StackingModel {
 public:
  // `app` re-asserts windows that are not mapped; it may be null (they are then left alone).
  explicit X11Stacking(shell::AppPtr app);
  ~X11Stacking() override;
  X11Stacking(const X11Stacking&) = delete;
  X11Stacking& operator=(const X11Stacking&) = delete;

  void begin_tick() override;
  std::optional<bool> topmost_bit(const shell::WindowInfo& w) override;
  std::vector<StackWindow> windows_above(const shell::WindowInfo& w) override;
  bool is_topmost(StackWindow window) override;
  bool is_visible(StackWindow window) override;
  std::uint32_t pid(StackWindow window) override;
  std::string title(StackWindow window) override;
  bool is_fullscreen(StackWindow window) override;
  std::optional<ScreenRect> frame(StackWindow window) override;
  std::uint32_t set_topmost(const shell::WindowInfo& w, bool on) override;
  std::uint32_t keep_over(const shell::WindowInfo& w, StackWindow over) override;
  bool await_change(std::chrono::milliseconds within) override;
  void rest(std::chrono::milliseconds period) override;

  // Requests that waited for the server's answer since the connection was opened.
  std::uint64_t round_trips() const { return round_trips_; }

 private:
  bool connect();
  const std::vector<StackWindow>& stacking();
  // The window's `_NET_WM_STATE` atoms; nullopt when the window is gone.
  const std::optional<std::vector<unsigned long>>& state(StackWindow window);
  bool in_stacking(StackWindow window);
  // Reads what has arrived; true when some of what was read is stale now.
  bool take_changes();
  std::optional<long> desktop_of(StackWindow window);
  void release_finished_links();

  // One of ours kept over a fullscreen window, and what it was before the link.
  struct Link {
    StackWindow over = 0;
    std::optional<long> over_desktop;  // where the fullscreen window was when linked
    std::optional<long> desktop;
    bool was_hidden = false;
    // Once let go: what the window manager still does to ours along with the fullscreen window
    // is undone until a check interval has passed.
    std::optional<std::chrono::steady_clock::time_point> released_at;
  };
  // Whether `link` still has a visible fullscreen window over ours, on its desktop, covering it.
  bool link_holds(StackWindow ours, const Link& link);

  shell::AppPtr app_;
  Display* dpy_ = nullptr;
  bool tried_this_tick_ = false;
  std::uint64_t round_trips_ = 0;
  // What was read, kept until a PropertyNotify says it changed (see begin_tick).
  std::optional<std::vector<StackWindow>> stacking_;
  std::map<StackWindow, std::optional<std::vector<unsigned long>>> states_;
  std::set<StackWindow> selected_;  // windows whose property changes we receive
  std::map<StackWindow, Link> links_;
  std::map<StackWindow, bool> asked_;  // unmapped windows' requests to the shell, this tick
  unsigned long atoms_[12] = {};
};

}  // namespace mirvane::desktop::x11
