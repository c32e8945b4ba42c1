// Key delivery: give the focus back to the application that was in front before the dock was
// clicked, then send the keys; when that is not possible, step the calling window aside so the
// window manager focuses what is beneath it, send the keys there and bring the window back
// without letting it take the focus.
//
// The keys go once the application has the keyboard focus, as the desktop reports it (a window
// manager may call a window active before the keyboard's keys go to it): on the direct path an
// application that has not got it within kFocusWait counts as one that did not come to the
// front; on the fallback path the keys go after that wait all the same, wherever the keyboard's
// would. They are pressed as the keyboard presses them: the releases come once the application
// has read the presses (kReadWait at most, or kHoldWait for one that cannot be asked). An
// application that reads its modifiers from all it has queued at once would otherwise take a
// chord pressed and released together for its keys without their modifiers (AltGr+8 as 8).
//
// Every key, media and mouse button gives the focus back so, whatever its command answers: a
// click on the dock made it the active window, and a key refused, an action unknown or a key the
// keyboard lacks must not leave the user's next keys with the dock. Only the keys stay unsent.
//
// Main thread (the commands are synchronous and block the UI for their waits: 150 ms on the
// direct path, 250 ms on the fallback path, 400 ms when the direct attempt failed first; 50 ms
// less on the fallback path when nothing is sent; and, only while they last, the waits for the
// keyboard focus and for the presses to be read).
// Everything platform-side goes through the seams below and the AppHandle's window operations;
// their failures are ignored, and every path that sends answers "ok". A key the keyboard has no
// key for is found before anything is sent (KeyboardLayout::has_key) and answered instead.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "desktop/input/foreground.h"
#include "desktop/input/keys.h"
#include "shell/app.h"

namespace mirvane::desktop::input {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void sleep_for(std::chrono::milliseconds d) = 0;
};

// The desktop's notion of the active (foreground) window.
class ForegroundDesktop {
 public:
  virtual ~ForegroundDesktop() = default;
  virtual bool is_window(WindowId w) = 0;
  // Asks the desktop to activate `w`; whether it did shows only in foreground().
  virtual void activate(WindowId w) = 0;
  virtual WindowId foreground() = 0;  // 0: none
  // Whether the keyboard's keys go to `w` now.
  virtual bool has_keyboard_focus(WindowId w) = 0;
  // Waits, `limit` at most, until the application of `w` has read the input sent so far. False
  // when it cannot be asked, or did not answer in time.
  virtual bool wait_until_read(WindowId w, std::chrono::milliseconds limit) = 0;
};

struct KeyDelivery {
  InputSink& sink;
  ForegroundDesktop& desktop;
  Clock& clock;
  std::function<void()> start_tracker;             // run before any window step
  std::function<WindowId()> stored_foreign_window;  // read once per delivery
};

inline constexpr std::chrono::milliseconds kActivationWait{150};
inline constexpr std::chrono::milliseconds kSettleWait{50};
inline constexpr std::chrono::milliseconds kFocusWait{150};  // in steps of kFocusPoll
inline constexpr std::chrono::milliseconds kFocusPoll{10};
inline constexpr std::chrono::milliseconds kReadWait{100};
inline constexpr std::chrono::milliseconds kHoldWait{20};

// Gives the focus back to the application that was in front as described above, and runs
// `send` (may be empty: nothing to send) once that application is in front, or once the calling
// window has stepped aside; `label` names the calling window. `send` is told the window in
// front (0: none known).
void hand_back_focus(KeyDelivery& d, shell::AppHandle& app, std::string_view label,
                     const std::function<void(WindowId)>& send);

// Sends `presses` (never empty) to the application in front as described above; `label` names
// the calling window. Always "ok".
std::string deliver_keys(KeyDelivery& d, shell::AppHandle& app, std::string_view label,
                         std::span<const KeyStroke> presses);

// Re-shows `window` (when given) without the focus, then activates `target` unless it is 0 or
// already in front.
void restore_focus_after_input(ForegroundDesktop& desktop, shell::AppHandle& app,
                               std::optional<std::string_view> window, WindowId target);

// The bodies of the two key commands over the seams. Replies: "ok"; "unsupported key: " plus
// the key as received for a key the vocabulary refuses (single key) or the keyboard cannot press
// (single key, or any key of a chord: the rest of it alone would be another shortcut); "no valid
// keys" for a chord with nothing usable left. A refusal sends no input and hands the focus back
// all the same.
std::string simulate_key(KeyDelivery& d, KeyboardLayout& layout, shell::AppHandle& app,
                         std::string_view key);
// `window_label` none means "main"; an empty label stays empty (it names no window).
std::string simulate_keys(KeyDelivery& d, KeyboardLayout& layout, shell::AppHandle& app,
                          std::span<const std::string> keys,
                          std::optional<std::string_view> window_label);

// The media and mouse commands' bodies over the seams, for buttons of `main`: the replies and
// events of simulate_media and simulate_mouse (keys.h), and the focus handed back as the key
// commands hand it. A media key is sent once the application is in front again (with nothing
// grabbing it, it goes to the focused window); a mouse action before, for it happens at the
// pointer, on the clicked button, and a click there makes the dock active once more.
std::string press_media_button(KeyDelivery& d, shell::AppHandle& app, std::string_view action);
std::string press_mouse_button(KeyDelivery& d, shell::AppHandle& app, std::string_view action);

}  // namespace mirvane::desktop::input
