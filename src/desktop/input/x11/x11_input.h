// The X11 input executor: synthetic keys and buttons through XTest, the layout lookup through
// XKB, and the active window through EWMH (_NET_ACTIVE_WINDOW), all on one X connection of its
// own, opened with XOpenDisplay(nullptr), separate from the toolkit's.
//
// What it does on X11:
// - Keys: virtual-key code -> keysym -> keycode under the current layout and group, injected
//   with XTestFakeKeyEvent and flushed with one XSync per batch. Codes from vk::kKeycodeBase up
//   are keycodes the layout lookup found and are pressed as they are.
// - AltGr: X11 does not type level-3 characters with Ctrl+Alt, so a typed character's Ctrl+Alt
//   pair is pressed as the ISO_Level3_Shift key instead (user-named Ctrl and Alt stay as they are).
// - Layout lookup: the current group's keys as the portable lookup reads them (keymap.h): a key
//   of the main keyboard before any keypad key, then the lowest level (level 2 under Shift,
//   level 3 under the level-3 modifier: shift state Ctrl+Alt).
// - Letters and digits: the key that types them, else the key at their place on a US keyboard
//   (its XKB key name, AC01 for A), which is what that key sends under a layout without Latin
//   letters (Ctrl and the Z key under a Russian layout is the user's own Ctrl+Z).
// - Media keys: XF86AudioPlay, XF86AudioNext, XF86AudioPrev, XF86AudioStop, XF86AudioMute,
//   XF86AudioRaiseVolume, XF86AudioLowerVolume; play and pause are the same key, as on a
//   multimedia keyboard.
// - Mouse: buttons 1 (left), 8 (back) and 9 (forward) at the pointer.
// - Foreground: reads the root window's _NET_ACTIVE_WINDOW; activates a window with an EWMH
//   _NET_ACTIVE_WINDOW client message (source indication 2, so the window manager's focus-stealing
//   prevention lets it through, and a server timestamp).
// - Keyboard focus: X's input focus, in the window or in one of its subwindows (a toolkit may
//   focus a child of its own); PointerRoot counts as anywhere, for the keys then go where the
//   pointer is, as the keyboard's do.
// - Input read: the application is pinged (_NET_WM_PING, only one whose WM_PROTOCOLS lists it) and
//   its answer to the root window awaited: it answers once it has read what came before the
//   ping. The root window's substructure events are taken on this connection while it waits.
// - F13..F24: their keysyms are on no key of the usual keymaps, so the keys named FK13..FK24
//   are pressed (what a physical F13..F24 key sends; applications see XF86Tools and the like).
// What it cannot do on X11:
// - A key whose keysym the current keymap has on no key is not sent (we do not remap spare
//   keycodes behind the user's back: every client would reload its keymap around each key);
//   has_key() tells the commands so beforehand, and they answer "unsupported key: ".
// - Keypad digits are the keypad keys: without Num Lock the application sees KP_Home and the like.
// - Without a window manager that speaks EWMH, foreground() is always 0 and activation does
//   nothing, so key delivery always takes its fallback path.
//
// Threads: any thread; every call takes the executor's mutex (one X connection, used in turn).
// Failure: without a display every call does nothing (foreground() is 0, find_key() nullopt,
// has_key() false).
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "desktop/input/delivery.h"
#include "desktop/input/keymap.h"
#include "desktop/input/keys.h"

struct _XDisplay;  // Xlib's Display and XKB's keymap, kept out of this header so that Xlib's
struct _XkbDesc;   // macros (KeyPress, None, Status...) stay out of every file that includes it

namespace mirvane::desktop::input::x11 {

class X11Input final : public InputSink, public KeyboardLayout, public ForegroundDesktop {
 public:
  X11Input();  // opens the connection; ok() tells whether it worked
  ~X11Input() override;
  X11Input(const X11Input&) = delete;
  X11Input& operator=(const X11Input&) = delete;

  bool ok() const { return dpy_ != nullptr; }

  void send_keys(std::span<const KeyEvent> events) override { (void)inject_keys(events); }
  // As send_keys; false when there is no display or some event's key has no keycode.
  bool inject_keys(std::span<const KeyEvent> events);
  void send_mouse(std::span<const MouseEvent> events) override;

  std::optional<LayoutKey> find_key(char16_t unit) override;
  bool has_key(std::uint16_t code) override;

  bool is_window(WindowId w) override;
  void activate(WindowId w) override;
  WindowId foreground() override;
  bool has_keyboard_focus(WindowId w) override;
  bool wait_until_read(WindowId w, std::chrono::milliseconds limit) override;

 private:
  unsigned long server_time();  // needs mu_
  // The keymap and group as they are now; needs mu_. Refetched only after the server said the
  // keymap changed (setxkbmap, a layout switcher), so a chord costs no keymap round trips.
  ::_XkbDesc* current_keymap();

  std::mutex mu_;
  ::_XDisplay* dpy_ = nullptr;
  unsigned long root_ = 0;          // Window
  unsigned long stamp_window_ = 0;  // unmapped; its property changes give us server timestamps
  unsigned long net_active_window_ = 0;  // Atom
  unsigned long stamp_atom_ = 0;
  unsigned long wm_protocols_ = 0;
  unsigned long net_wm_ping_ = 0;
  int xkb_event_type_ = -1;
  ::_XkbDesc* keymap_ = nullptr;
  bool keymap_stale_ = true;
  int group_ = 0;
  std::vector<KeymapKey> keys_;  // the keymap's group `keys_group_` as keymap.h reads it
  int keys_group_ = -1;
};

// The process-wide executor of the command bodies; constructed on first use.
X11Input& shared_input();

// The tracker thread's body: its own connection, watching the root window's _NET_ACTIVE_WINDOW
// and reporting each change with the window's _NET_WM_PID to on_foreground_event. Returns only
// when no display can be opened (then no foreign window is ever known).
void foreground_tracker_main();

}  // namespace mirvane::desktop::input::x11
