#include "desktop/input/x11/x11_input.h"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <memory>
#include <vector>

#include "desktop/input/keymap.h"
#include "desktop/input/vk.h"
#include "desktop/x11/error_trap.h"

namespace mirvane::desktop::input::x11 {
namespace {

using desktop::x11::sync_and_take_error;
using desktop::x11::take_trapped_error;
using desktop::x11::trap_errors;
using desktop::x11::untrap_errors;

KeySym keysym_for_vk(std::uint16_t code) {
  if (code >= vk::kA && code <= vk::kA + 25) return XK_a + (code - vk::kA);
  if (code >= vk::k0 && code <= vk::k0 + 9) return XK_0 + (code - vk::k0);
  if (code >= vk::kF1 && code <= vk::kF1 + 23) return XK_F1 + (code - vk::kF1);
  if (code >= vk::kNumpad0 && code <= vk::kNumpad0 + 9) return XK_KP_0 + (code - vk::kNumpad0);
  static constexpr std::pair<std::uint16_t, KeySym> kTable[] = {
      {vk::kBack, XK_BackSpace},
      {vk::kTab, XK_Tab},
      {vk::kReturn, XK_Return},
      {vk::kShift, XK_Shift_L},
      {vk::kControl, XK_Control_L},
      {vk::kMenu, XK_Alt_L},
      {vk::kPause, XK_Pause},
      {vk::kCapital, XK_Caps_Lock},
      {vk::kEscape, XK_Escape},
      {vk::kSpace, XK_space},
      {vk::kPrior, XK_Prior},
      {vk::kNext, XK_Next},
      {vk::kEnd, XK_End},
      {vk::kHome, XK_Home},
      {vk::kLeft, XK_Left},
      {vk::kUp, XK_Up},
      {vk::kRight, XK_Right},
      {vk::kDown, XK_Down},
      {vk::kSnapshot, XK_Print},
      {vk::kInsert, XK_Insert},
      {vk::kDelete, XK_Delete},
      {vk::kLWin, XK_Super_L},
      {vk::kRWin, XK_Super_R},
      {vk::kApps, XK_Menu},
      {vk::kMultiply, XK_KP_Multiply},
      {vk::kAdd, XK_KP_Add},
      {vk::kSubtract, XK_KP_Subtract},
      {vk::kDecimal, XK_KP_Decimal},
      {vk::kDivide, XK_KP_Divide},
      {vk::kNumlock, XK_Num_Lock},
      {vk::kScroll, XK_Scroll_Lock},
      {vk::kLShift, XK_Shift_L},
      {vk::kRShift, XK_Shift_R},
      {vk::kLControl, XK_Control_L},
      {vk::kRControl, XK_Control_R},
      {vk::kLMenu, XK_Alt_L},
      {vk::kRMenu, XK_Alt_R},
      {vk::kVolumeMute, XF86XK_AudioMute},
      {vk::kVolumeDown, XF86XK_AudioLowerVolume},
      {vk::kVolumeUp, XF86XK_AudioRaiseVolume},
      {vk::kMediaNextTrack, XF86XK_AudioNext},
      {vk::kMediaPrevTrack, XF86XK_AudioPrev},
      {vk::kMediaStop, XF86XK_AudioStop},
      {vk::kMediaPlayPause, XF86XK_AudioPlay},
  };
  for (const auto& [c, sym] : kTable) {
    if (c == code) return sym;
  }
  return NoSymbol;
}

// The group a key actually uses when `group` is active (keys with fewer groups wrap).
int effective_group(XkbDescPtr desc, KeyCode kc, int group) {
  const int n = XkbKeyNumGroups(desc, kc);
  if (n <= 0) return -1;
  return group < n ? group : group % n;
}

// The key that produces `sym`: the current group's first level first, then other levels, then
// other groups' first levels. 0 when the keymap has no such key.
KeyCode keycode_for(XkbDescPtr desc, int group, KeySym sym) {
  if (!desc || sym == NoSymbol) return 0;
  KeyCode other_level = 0;
  KeyCode other_group = 0;
  for (int kc = desc->min_key_code; kc <= desc->max_key_code; ++kc) {
    const int g = effective_group(desc, kc, group);
    if (g < 0) continue;
    const int width = XkbKeyGroupWidth(desc, kc, g);
    for (int level = 0; level < width; ++level) {
      if (XkbKeySymEntry(desc, kc, level, g) != sym) continue;
      if (level == 0) return static_cast<KeyCode>(kc);
      if (!other_level) other_level = static_cast<KeyCode>(kc);
    }
    if (!other_group) {
      const int groups = XkbKeyNumGroups(desc, kc);
      for (int og = 0; og < groups; ++og) {
        if (og != g && XkbKeyGroupWidth(desc, kc, og) > 0 &&
            XkbKeySymEntry(desc, kc, 0, og) == sym) {
          other_group = static_cast<KeyCode>(kc);
        }
      }
    }
  }
  return other_level ? other_level : other_group;
}

// The key with the XKB key name `name` (e.g. "FK13"), 0 when the keymap names none so.
KeyCode keycode_named(XkbDescPtr desc, std::string_view name) {
  if (!desc || !desc->names || !desc->names->keys) return 0;
  for (int kc = desc->min_key_code; kc <= desc->max_key_code; ++kc) {
    const char* n = desc->names->keys[kc].name;
    if (std::string_view(n, strnlen(n, XkbKeyNameLength)) == name) return static_cast<KeyCode>(kc);
  }
  return 0;
}

// The key a code is pressed with. Letters and digits go by the portable lookup: the key that
// types them, else the key at their place (a layout without Latin letters still has a Z key,
// and Ctrl with it is the user's Ctrl+Z). F13..F24 have no keysym of their own on the usual
// keymaps (their keys carry XF86Tools, XF86Launch5 and the like), so those fall back to the
// physical key of that name: the application then sees exactly what a real F13 key would have
// sent.
KeyCode keycode_for_vk(XkbDescPtr desc, int group, std::span<const KeymapKey> keys,
                       std::uint16_t code) {
  if (code >= vk::kKeycodeBase) return static_cast<KeyCode>(code - vk::kKeycodeBase);
  if (code >= vk::kA && code <= vk::kA + 25) {
    return key_for_code_character(keys, static_cast<char>('a' + (code - vk::kA))).value_or(0);
  }
  if (code >= vk::k0 && code <= vk::k0 + 9) {
    return key_for_code_character(keys, static_cast<char>('0' + (code - vk::k0))).value_or(0);
  }
  if (const KeyCode kc = keycode_for(desc, group, keysym_for_vk(code))) return kc;
  if (code >= vk::kF1 + 12 && code <= vk::kF1 + 23) {
    return keycode_named(desc, "FK" + std::to_string(code - vk::kF1 + 1));
  }
  return 0;
}

// The real modifier mask the level-3 key sets (Mod5 on the usual keymaps).
unsigned level3_mask(XkbDescPtr desc, int group) {
  const KeyCode kc = keycode_for(desc, group, XK_ISO_Level3_Shift);
  if (kc && desc->map->modmap && desc->map->modmap[kc]) return desc->map->modmap[kc];
  return Mod5Mask;
}

// The shift state that selects `level` of the key's type, or nullopt when that level needs
// modifiers beyond Shift and the level-3 key.
std::optional<std::uint8_t> shift_state_for_level(XkbDescPtr desc, KeyCode kc, int group,
                                                  int level, unsigned l3) {
  if (level == 0) return 0;
  XkbKeyTypePtr type = XkbKeyKeyType(desc, kc, group);
  std::optional<std::uint8_t> best;
  for (int i = 0; i < type->map_count; ++i) {
    const XkbKTMapEntryRec& e = type->map[i];
    if (!e.active || e.level != level) continue;
    const unsigned mask = e.mods.mask;
    if (mask & ~(ShiftMask | l3)) continue;
    std::uint8_t state = 0;
    if (mask & ShiftMask) state |= kShiftStateShift;
    if (mask & l3) state |= kShiftStateCtrl | kShiftStateAlt;
    if (!best || __builtin_popcount(state) < __builtin_popcount(*best)) best = state;
  }
  return best;
}

// The active group of the keymap as the portable lookup reads it.
std::vector<KeymapKey> portable_keymap(XkbDescPtr desc, int group) {
  std::vector<KeymapKey> keys;
  if (!desc || !desc->map) return keys;
  const unsigned l3 = level3_mask(desc, group);
  // Without a level-3 key we could not type such a character, only its key's base symbol.
  const bool has_level3_key = keycode_for(desc, group, XK_ISO_Level3_Shift) != 0;
  for (int kc = desc->min_key_code; kc <= desc->max_key_code; ++kc) {
    const int g = effective_group(desc, static_cast<KeyCode>(kc), group);
    if (g < 0) continue;
    KeymapKey key;
    key.code = static_cast<std::uint16_t>(kc);
    if (desc->names && desc->names->keys) {
      const char* n = desc->names->keys[kc].name;
      key.name.assign(n, strnlen(n, XkbKeyNameLength));
    }
    const int width = XkbKeyGroupWidth(desc, kc, g);
    for (int level = 0; level < width; ++level) {
      const KeySym sym = XkbKeySymEntry(desc, kc, level, g);
      if (IsKeypadKey(sym)) key.keypad = true;
      KeymapLevel l;
      if (sym != NoSymbol) l.character = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(sym));
      l.shift_state = shift_state_for_level(desc, static_cast<KeyCode>(kc), g, level, l3);
      if (l.shift_state && (*l.shift_state & kShiftStateCtrl) && !has_level3_key) {
        l.shift_state.reset();
      }
      key.levels.push_back(l);
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

bool is_typed_level3_pair(std::span<const KeyEvent> events, std::size_t i) {
  if (i + 1 >= events.size()) return false;
  const KeyEvent& a = events[i];
  const KeyEvent& b = events[i + 1];
  if (!a.typed_modifier || !b.typed_modifier || a.flags != b.flags) return false;
  return (a.vk == vk::kLControl && b.vk == vk::kLMenu) ||
         (a.vk == vk::kLMenu && b.vk == vk::kLControl);
}

}  // namespace

X11Input::X11Input() {
  XInitThreads();
  dpy_ = XOpenDisplay(nullptr);
  if (!dpy_) return;
  trap_errors(dpy_);
  root_ = DefaultRootWindow(dpy_);
  net_active_window_ = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
  stamp_atom_ = XInternAtom(dpy_, "_MIRVANE_TIMESTAMP", False);
  wm_protocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
  net_wm_ping_ = XInternAtom(dpy_, "_NET_WM_PING", False);
  XSetWindowAttributes attrs{};
  attrs.event_mask = PropertyChangeMask;
  attrs.override_redirect = True;
  stamp_window_ = XCreateWindow(dpy_, root_, -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                                CopyFromParent, CWEventMask | CWOverrideRedirect, &attrs);
  int ev = 0, err = 0, major = 0, minor = 0;
  XTestQueryExtension(dpy_, &ev, &err, &major, &minor);
  int opcode = 0, xkb_error = 0, xkb_major = XkbMajorVersion, xkb_minor = XkbMinorVersion;
  if (XkbQueryExtension(dpy_, &opcode, &xkb_event_type_, &xkb_error, &xkb_major, &xkb_minor)) {
    XkbSelectEvents(dpy_, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    XkbSelectEventDetails(dpy_, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask,
                          XkbGroupStateMask);
  } else {
    xkb_event_type_ = -1;
  }
  XSync(dpy_, False);
}

_XkbDesc* X11Input::current_keymap() {
  // Reading what has already arrived costs no round trip; the server sends the change events
  // before it answers the client that made the change.
  XPending(dpy_);
  XEvent ev;
  while (xkb_event_type_ >= 0 && XCheckTypedEvent(dpy_, xkb_event_type_, &ev)) {
    const auto* xkb = reinterpret_cast<const XkbAnyEvent*>(&ev);
    if (xkb->xkb_type == XkbStateNotify) {
      group_ = reinterpret_cast<const XkbStateNotifyEvent*>(&ev)->group;
    } else {
      keymap_stale_ = true;
    }
  }
  if (keymap_stale_ || !keymap_) {
    if (keymap_) XkbFreeKeyboard(keymap_, 0, True);
    keymap_ = XkbGetMap(dpy_, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask,
                        XkbUseCoreKbd);
    if (keymap_) XkbGetNames(dpy_, XkbKeyNamesMask, keymap_);
    XkbStateRec state{};
    group_ = XkbGetState(dpy_, XkbUseCoreKbd, &state) == Success ? state.group : 0;
    keymap_stale_ = false;
    keys_group_ = -1;
  }
  if (keys_group_ != group_) {
    keys_ = portable_keymap(keymap_, group_);
    keys_group_ = group_;
  }
  return keymap_;
}

X11Input::~X11Input() {
  if (!dpy_) return;
  if (keymap_) XkbFreeKeyboard(keymap_, 0, True);
  XDestroyWindow(dpy_, stamp_window_);
  XSync(dpy_, False);
  untrap_errors(dpy_);
  XCloseDisplay(dpy_);
}

bool X11Input::inject_keys(std::span<const KeyEvent> events) {
  std::lock_guard lock(mu_);
  if (!dpy_) return false;
  XkbDescPtr map = current_keymap();
  const int group = group_;
  bool all = true;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const KeyEvent& e = events[i];
    KeyCode kc = 0;
    if (is_typed_level3_pair(events, i)) {
      kc = keycode_for(map, group, XK_ISO_Level3_Shift);
      ++i;
    } else {
      kc = keycode_for_vk(map, group, keys_, e.vk);
    }
    if (!kc) {
      all = false;
      continue;
    }
    XTestFakeKeyEvent(dpy_, kc, (e.flags & kKeyEventUp) ? False : True, CurrentTime);
  }
  // Once keys are released, synchronously: whatever the caller does next on another connection
  // (showing a window, a focus change) must come after the keys at the server. A batch of presses
  // alone is always followed at once by its releases on this connection, whose sync covers both.
  const bool releases = std::any_of(events.begin(), events.end(),
                                    [](const KeyEvent& e) { return e.flags & kKeyEventUp; });
  if (releases) {
    XSync(dpy_, False);
  } else {
    XFlush(dpy_);
  }
  return all;
}

void X11Input::send_mouse(std::span<const MouseEvent> events) {
  std::lock_guard lock(mu_);
  if (!dpy_) return;
  for (const MouseEvent& e : events) {
    unsigned button = 0;
    bool press = false;
    switch (e.flags) {
      case kMouseLeftDown: button = 1; press = true; break;
      case kMouseLeftUp: button = 1; break;
      case kMouseXDown: press = true; [[fallthrough]];
      case kMouseXUp: button = e.data == kXButton1 ? 8 : e.data == kXButton2 ? 9 : 0; break;
      default: break;
    }
    if (button) XTestFakeButtonEvent(dpy_, button, press ? True : False, CurrentTime);
  }
  XSync(dpy_, False);
}

std::optional<LayoutKey> X11Input::find_key(char16_t unit) {
  std::lock_guard lock(mu_);
  if (!dpy_) return std::nullopt;
  current_keymap();
  return key_for_character(keys_, unit);
}

bool X11Input::has_key(std::uint16_t code) {
  std::lock_guard lock(mu_);
  if (!dpy_) return false;
  XkbDescPtr map = current_keymap();
  return keycode_for_vk(map, group_, keys_, code) != 0;
}

bool X11Input::is_window(WindowId w) {
  std::lock_guard lock(mu_);
  if (!dpy_ || w == 0) return false;
  XWindowAttributes attrs;
  // A round trip: a BadWindow has reached the trap by the time this returns, and shows as 0.
  const Status st = XGetWindowAttributes(dpy_, static_cast<Window>(w), &attrs);
  (void)take_trapped_error(dpy_);
  return st != 0;
}

unsigned long X11Input::server_time() {
  // A zero-length append changes nothing but makes the server stamp a PropertyNotify for us.
  XChangeProperty(dpy_, stamp_window_, stamp_atom_, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent ev;
  XWindowEvent(dpy_, stamp_window_, PropertyChangeMask, &ev);
  return ev.xproperty.time;
}

void X11Input::activate(WindowId w) {
  std::lock_guard lock(mu_);
  if (!dpy_ || w == 0) return;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.serial = 0;
  ev.xclient.send_event = True;
  ev.xclient.display = dpy_;
  ev.xclient.window = static_cast<Window>(w);
  ev.xclient.message_type = net_active_window_;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = 2;  // source indication: a pager, acting for the user
  ev.xclient.data.l[1] = static_cast<long>(server_time());
  ev.xclient.data.l[2] = 0;
  XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(dpy_);
}

namespace {

WindowId read_active_window(Display* dpy, Window root, Atom net_active_window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  WindowId out = 0;
  if (XGetWindowProperty(dpy, root, net_active_window, 0, 1, False, XA_WINDOW, &type, &format,
                         &count, &after, &data) == Success &&
      data && type == XA_WINDOW && format == 32 && count == 1) {
    out = *reinterpret_cast<unsigned long*>(data);
  }
  if (data) XFree(data);
  return out;
}

std::uint32_t read_window_pid(Display* dpy, Window w, Atom net_wm_pid) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::uint32_t pid = 0;
  if (XGetWindowProperty(dpy, w, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data && type == XA_CARDINAL && format == 32 && count == 1) {
    pid = static_cast<std::uint32_t>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  (void)sync_and_take_error(dpy);  // the window may be gone already: then it has no pid (0)
  return pid;
}

}  // namespace

WindowId X11Input::foreground() {
  std::lock_guard lock(mu_);
  if (!dpy_) return 0;
  return read_active_window(dpy_, root_, net_active_window_);
}

bool X11Input::has_keyboard_focus(WindowId w) {
  std::lock_guard lock(mu_);
  if (!dpy_ || w == 0) return false;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy_, &focus, &revert);
  if (focus == PointerRoot) return true;
  // Up from the focused window: a window that is gone on the way ends the walk (as no focus).
  for (Window at = focus; at != None && at != root_;) {
    if (at == static_cast<Window>(w)) return true;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    const Status st = XQueryTree(dpy_, at, &root, &parent, &children, &count);
    if (children) XFree(children);
    if (take_trapped_error(dpy_) != 0 || st == 0) return false;
    at = parent;
  }
  return false;
}

namespace {

struct PongMatch {
  Window root;
};

// Every event of the root window's substructure (ours only while we wait for an answer); not an
// extension's event, whose fields lie elsewhere (XKB's keymap changes stay for current_keymap).
Bool on_root(Display*, XEvent* ev, XPointer arg) {
  return ev->type < LASTEvent && ev->xany.window == reinterpret_cast<PongMatch*>(arg)->root
             ? True
             : False;
}

}  // namespace

bool X11Input::wait_until_read(WindowId w, std::chrono::milliseconds limit) {
  std::lock_guard lock(mu_);
  if (!dpy_ || w == 0) return false;
  Atom* protocols = nullptr;
  int count = 0;
  bool answers = false;
  if (XGetWMProtocols(dpy_, static_cast<Window>(w), &protocols, &count) != 0) {
    answers = std::find(protocols, protocols + count, static_cast<Atom>(net_wm_ping_)) !=
              protocols + count;
  }
  if (protocols) XFree(protocols);
  if (take_trapped_error(dpy_) != 0 || !answers) return false;

  XSelectInput(dpy_, root_, SubstructureNotifyMask);
  const Time stamp = server_time();
  XEvent ping{};
  ping.xclient.type = ClientMessage;
  ping.xclient.window = static_cast<Window>(w);
  ping.xclient.message_type = wm_protocols_;
  ping.xclient.format = 32;
  ping.xclient.data.l[0] = static_cast<long>(net_wm_ping_);
  ping.xclient.data.l[1] = static_cast<long>(stamp);
  ping.xclient.data.l[2] = static_cast<long>(w);
  XSendEvent(dpy_, static_cast<Window>(w), False, NoEventMask, &ping);
  XFlush(dpy_);

  PongMatch match{root_};
  bool answered = false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!answered) {
    XEvent ev;
    while (!answered && XCheckIfEvent(dpy_, &ev, &on_root, reinterpret_cast<XPointer>(&match))) {
      answered = ev.type == ClientMessage && ev.xclient.message_type == wm_protocols_ &&
                 static_cast<Atom>(ev.xclient.data.l[0]) == net_wm_ping_ &&
                 static_cast<Time>(ev.xclient.data.l[1]) == stamp &&
                 static_cast<Window>(ev.xclient.data.l[2]) == static_cast<Window>(w);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (answered || left.count() <= 0) break;
    pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()) + 1);
    XEventsQueued(dpy_, QueuedAfterReading);
  }
  XSelectInput(dpy_, root_, NoEventMask);
  XSync(dpy_, False);
  XEvent ev;
  while (XCheckIfEvent(dpy_, &ev, &on_root, reinterpret_cast<XPointer>(&match))) {
  }
  (void)take_trapped_error(dpy_);
  return answered;
}

X11Input& shared_input() {
  static X11Input* input = new X11Input();  // never destroyed: in use until the process ends
  return *input;
}

void foreground_tracker_main() {
  XInitThreads();
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return;
  trap_errors(dpy);
  const Window root = DefaultRootWindow(dpy);
  const Atom net_active_window = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
  const Atom net_wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
  XSelectInput(dpy, root, PropertyChangeMask);

  WindowId last = 0;
  auto report = [&] {
    const WindowId w = read_active_window(dpy, root, net_active_window);
    if (w == 0 || w == last) return;
    last = w;
    on_foreground_event(w, read_window_pid(dpy, static_cast<Window>(w), net_wm_pid));
  };
  report();  // the window in front when we start counts as a change to it
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == PropertyNotify && ev.xproperty.atom == net_active_window) report();
  }
}

}  // namespace mirvane::desktop::input::x11
