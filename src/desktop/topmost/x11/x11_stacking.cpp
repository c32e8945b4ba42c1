#include "desktop/topmost/x11/x11_stacking.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <string_view>
#include <thread>

#include "desktop/x11/error_trap.h"

namespace mirvane::desktop::x11 {
namespace {

enum AtomIndex {
  kClientListStacking,
  kWmState,
  kStateAbove,
  kStateHidden,
  kStateFullscreen,
  kWindowType,
  kTypeDock,
  kWmPid,
  kWmName,
  kUtf8String,
  kWmDesktop,
  kFrameExtents,
  kAtomCount
};

constexpr const char* kAtomNames[kAtomCount] = {
    "_NET_CLIENT_LIST_STACKING", "_NET_WM_STATE",        "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_HIDDEN",      "_NET_WM_STATE_FULLSCREEN", "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DOCK",  "_NET_WM_PID",          "_NET_WM_NAME",
    "UTF8_STRING",               "_NET_WM_DESKTOP",      "_NET_FRAME_EXTENTS"};

// _NET_WM_STATE actions.
constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;
// Source indication: a normal application.
constexpr long kSourceApplication = 1;

// Title properties longer than this are not read whole; far more than the 127 units kept.
constexpr long kTitleReadLongs = 256;

// One property read; the reply (if any) is freed with the object.
struct Property {
  bool ok = false;  // false: the window is gone (or the request failed)
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned char* data = nullptr;
  Property() = default;
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;
  ~Property() {
    if (data) XFree(data);
  }
};

void read_property(Display* dpy, Window w, Atom name, Atom type, long max_longs, Property& p) {
  unsigned long after = 0;
  const int status = XGetWindowProperty(dpy, w, name, 0, max_longs, False, type, &p.type,
                                        &p.format, &p.count, &after, &p.data);
  // The error of a failed read has been handled (and trapped) by the time the call returns.
  (void)take_trapped_error(dpy);
  p.ok = status == Success;
}

// 32-bit properties come back as arrays of long.
std::vector<unsigned long> longs(const Property& p) {
  std::vector<unsigned long> out;
  if (!p.ok || p.format != 32 || !p.data) return out;
  const auto* v = reinterpret_cast<const unsigned long*>(p.data);
  out.assign(v, v + p.count);
  return out;
}

bool holds(const std::vector<unsigned long>& atoms, unsigned long atom) {
  return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// An EWMH request about `window` to the window manager (the root window's client message).
// False when Xlib could not make it into a request.
bool send_wm_message(Display* dpy, Window window, Atom type, long l0, long l1, long l2, long l3) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = type;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = l0;
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = l2;
  ev.xclient.data.l[3] = l3;
  return XSendEvent(dpy, DefaultRootWindow(dpy), False,
                    SubstructureRedirectMask | SubstructureNotifyMask, &ev) != 0;
}

}  // namespace

X11Stacking::X11Stacking(shell::AppPtr app) : app_(std::move(app)) {}

X11Stacking::~X11Stacking() {
  if (dpy_) {
    untrap_errors(dpy_);
    XCloseDisplay(dpy_);
  }
}

bool X11Stacking::connect() {
  if (dpy_) return true;
  if (tried_this_tick_) return false;
  tried_this_tick_ = true;
  XInitThreads();
  dpy_ = XOpenDisplay(nullptr);
  if (!dpy_) return false;
  trap_errors(dpy_);
  static_assert(sizeof atoms_ / sizeof atoms_[0] == kAtomCount);
  XInternAtoms(dpy_, const_cast<char**>(kAtomNames), kAtomCount, False,
               reinterpret_cast<Atom*>(atoms_));
  ++round_trips_;
  XSelectInput(dpy_, DefaultRootWindow(dpy_), PropertyChangeMask);
  return true;
}

void X11Stacking::begin_tick() {
  tried_this_tick_ = false;
  asked_.clear();
  if (!dpy_) return;
  // What was read stays valid until the server reports a change, so a quiet desktop costs one
  // round trip per tick: the sync that brings in every change made before this tick.
  XSync(dpy_, False);
  ++round_trips_;
  (void)take_trapped_error(dpy_);
  (void)take_changes();
  release_finished_links();
}

bool X11Stacking::take_changes() {
  bool restacked = false;
  bool changed = false;
  while (XPending(dpy_) > 0) {
    XEvent ev;
    XNextEvent(dpy_, &ev);
    if (ev.type != PropertyNotify) continue;
    if (ev.xproperty.atom == atoms_[kClientListStacking]) restacked = true;
    if (ev.xproperty.atom == atoms_[kWmState]) {
      states_.erase(ev.xproperty.window);
      changed = true;
    }
    // Nothing of it is kept, but a window sent to another desktop takes what is kept over it.
    if (ev.xproperty.atom == atoms_[kWmDesktop]) changed = true;
  }
  // Windows mapped, unmapped or destroyed change the stacking list; what is known about them
  // is read again.
  if (restacked) {
    stacking_.reset();
    states_.clear();
  }
  return restacked || changed;
}

bool X11Stacking::await_change(std::chrono::milliseconds within) {
  if (!dpy_) return false;
  const auto deadline = std::chrono::steady_clock::now() + within;
  XFlush(dpy_);
  for (;;) {
    if (take_changes()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return take_changes();
  }
}

const std::vector<StackWindow>& X11Stacking::stacking() {
  if (!stacking_) {
    Property p;
    read_property(dpy_, DefaultRootWindow(dpy_), atoms_[kClientListStacking], XA_WINDOW,
                  1L << 20, p);
    ++round_trips_;
    auto ids = longs(p);
    stacking_.emplace(ids.begin(), ids.end());
  }
  return *stacking_;
}

bool X11Stacking::in_stacking(StackWindow window) {
  const auto& list = stacking();
  return std::find(list.begin(), list.end(), window) != list.end();
}

const std::optional<std::vector<unsigned long>>& X11Stacking::state(StackWindow window) {
  auto it = states_.find(window);
  if (it == states_.end()) {
    // Selected before the read, so that no later change can go unreported.
    if (selected_.insert(window).second) {
      XSelectInput(dpy_, static_cast<Window>(window), PropertyChangeMask);
    }
    Property p;
    read_property(dpy_, static_cast<Window>(window), atoms_[kWmState], XA_ATOM, 64, p);
    ++round_trips_;
    std::optional<std::vector<unsigned long>> value;
    if (p.ok) value = longs(p);
    it = states_.emplace(window, std::move(value)).first;
  }
  return it->second;
}

std::optional<bool> X11Stacking::topmost_bit(const shell::WindowInfo& w) {
  if (w.native_id == 0 || !connect()) return std::nullopt;
  const auto& st = state(w.native_id);
  if (!st) return std::nullopt;
  if (!in_stacking(w.native_id)) {
    // What was asked of the shell this tick counts over the snapshot taken before it.
    const auto asked = asked_.find(w.native_id);
    return asked != asked_.end() ? asked->second : w.always_on_top;
  }
  return holds(*st, atoms_[kStateAbove]);
}

std::vector<StackWindow> X11Stacking::windows_above(const shell::WindowInfo& w) {
  if (!dpy_ || w.native_id == 0) return {};
  const auto& list = stacking();
  auto it = std::find(list.begin(), list.end(), w.native_id);
  if (it == list.end()) return {};
  return std::vector<StackWindow>(it + 1, list.end());
}

bool X11Stacking::is_topmost(StackWindow window) {
  const auto& st = state(window);
  if (!st) return false;
  if (holds(*st, atoms_[kStateAbove])) return true;
  Property p;
  read_property(dpy_, static_cast<Window>(window), atoms_[kWindowType], XA_ATOM, 32, p);
  ++round_trips_;
  return holds(longs(p), atoms_[kTypeDock]);
}

bool X11Stacking::is_fullscreen(StackWindow window) {
  const auto& st = state(window);
  return st && holds(*st, atoms_[kStateFullscreen]);
}

std::optional<ScreenRect> X11Stacking::frame(StackWindow window) {
  if (!dpy_ || window == 0) return std::nullopt;
  const auto w = static_cast<Window>(window);
  Window root = 0, child = 0;
  int x = 0, y = 0, root_x = 0, root_y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  const Status got = XGetGeometry(dpy_, w, &root, &x, &y, &width, &height, &border, &depth);
  (void)take_trapped_error(dpy_);
  ++round_trips_;
  if (!got) return std::nullopt;
  // The window's own origin, through the frame the window manager put it in.
  const Bool translated = XTranslateCoordinates(dpy_, w, root, 0, 0, &root_x, &root_y, &child);
  const int error = take_trapped_error(dpy_);
  ++round_trips_;
  if (!translated || error != 0) return std::nullopt;
  Property p;
  read_property(dpy_, w, atoms_[kFrameExtents], XA_CARDINAL, 4, p);
  ++round_trips_;
  const auto e = longs(p);  // left, right, top, bottom: the decorations around it
  const std::int64_t left = e.size() == 4 ? static_cast<std::int64_t>(e[0]) : 0;
  const std::int64_t right = e.size() == 4 ? static_cast<std::int64_t>(e[1]) : 0;
  const std::int64_t top = e.size() == 4 ? static_cast<std::int64_t>(e[2]) : 0;
  const std::int64_t bottom = e.size() == 4 ? static_cast<std::int64_t>(e[3]) : 0;
  const std::int64_t b = border;
  return ScreenRect{root_x - b - left, root_y - b - top, width + 2 * b + left + right,
                    height + 2 * b + top + bottom};
}

bool X11Stacking::is_visible(StackWindow window) {
  const auto& st = state(window);
  if (!st || holds(*st, atoms_[kStateHidden])) return false;
  XWindowAttributes attrs;
  const Status ok = XGetWindowAttributes(dpy_, static_cast<Window>(window), &attrs);
  (void)take_trapped_error(dpy_);
  ++round_trips_;
  return ok != 0 && attrs.map_state == IsViewable;
}

std::uint32_t X11Stacking::pid(StackWindow window) {
  Property p;
  read_property(dpy_, static_cast<Window>(window), atoms_[kWmPid], XA_CARDINAL, 1, p);
  ++round_trips_;
  auto v = longs(p);
  return v.empty() ? 0 : static_cast<std::uint32_t>(v[0]);
}

std::string X11Stacking::title(StackWindow window) {
  Property p;
  read_property(dpy_, static_cast<Window>(window), atoms_[kWmName], atoms_[kUtf8String],
                kTitleReadLongs, p);
  ++round_trips_;
  if (p.ok && p.format == 8 && p.data) return std::string(reinterpret_cast<const char*>(p.data), p.count);

  // Clients that predate EWMH only set WM_NAME, mostly in Latin-1.
  Property legacy;
  read_property(dpy_, static_cast<Window>(window), XA_WM_NAME, AnyPropertyType, kTitleReadLongs,
                legacy);
  ++round_trips_;
  if (!legacy.ok || legacy.format != 8 || !legacy.data) return {};
  const std::string_view bytes(reinterpret_cast<const char*>(legacy.data), legacy.count);
  if (legacy.type != XA_STRING) return std::string(bytes);
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::uint32_t X11Stacking::set_topmost(const shell::WindowInfo& w, bool on) {
  if (!dpy_ || w.native_id == 0) return BadWindow;
  states_.erase(w.native_id);
  if (!in_stacking(w.native_id)) {
    if (!app_) return 0;
    // The shell keeps the state and hands it to the window manager when the window is mapped.
    if (!app_->set_always_on_top(w.label, on)) return BadWindow;
    asked_[w.native_id] = on;
    return 0;
  }
  const bool sent = send_wm_message(dpy_, static_cast<Window>(w.native_id), atoms_[kWmState],
                                    on ? kStateAdd : kStateRemove,
                                    static_cast<long>(atoms_[kStateAbove]), 0, kSourceApplication);
  const int error = sync_and_take_error(dpy_);
  ++round_trips_;
  if (error != 0) return static_cast<std::uint32_t>(error);
  return sent ? 0 : BadRequest;
}

std::uint32_t X11Stacking::keep_over(const shell::WindowInfo& w, StackWindow over) {
  if (!dpy_ || w.native_id == 0 || over == 0) return BadWindow;
  const auto ours = static_cast<Window>(w.native_id);
  // A link let go of moments ago keeps what our window was before it: what the window manager
  // did to it along with the fullscreen window may not be undone yet.
  if (links_.find(w.native_id) == links_.end()) {
    Link link;
    link.desktop = desktop_of(ours);
    const auto& st = state(w.native_id);
    link.was_hidden = st && holds(*st, atoms_[kStateHidden]);
    links_[w.native_id] = link;
  }
  Link& link = links_[w.native_id];
  link.over = over;
  link.over_desktop = desktop_of(over);
  link.released_at.reset();
  XSetTransientForHint(dpy_, ours, static_cast<Window>(over));
  states_.erase(w.native_id);
  const int error = sync_and_take_error(dpy_);
  ++round_trips_;
  if (error != 0) links_.erase(w.native_id);
  return static_cast<std::uint32_t>(error);
}

std::optional<long> X11Stacking::desktop_of(StackWindow window) {
  Property p;
  read_property(dpy_, static_cast<Window>(window), atoms_[kWmDesktop], XA_CARDINAL, 1, p);
  ++round_trips_;
  const auto v = longs(p);
  if (v.empty()) return std::nullopt;
  return static_cast<long>(v[0]);
}

bool X11Stacking::link_holds(StackWindow ours, const Link& link) {
  if (!is_fullscreen(link.over) || !is_visible(link.over)) return false;
  // Sent to another desktop: what the window manager shows there is none of ours.
  if (desktop_of(link.over) != link.over_desktop) return false;
  const auto our_frame = frame(ours);
  const auto its_frame = frame(link.over);
  return our_frame && its_frame && overlaps(*our_frame, *its_frame);
}

void X11Stacking::release_finished_links() {
  const auto now = std::chrono::steady_clock::now();
  for (auto it = links_.begin(); it != links_.end();) {
    const StackWindow ours = it->first;
    Link& link = it->second;
    const auto our_state = state(ours);  // a copy: reading other windows may drop the cache
    if (!our_state) {  // our window is gone
      it = links_.erase(it);
      continue;
    }
    const auto window = static_cast<Window>(ours);
    bool asked = false;
    if (!link.released_at) {
      if (link_holds(ours, link)) {
        ++it;
        continue;
      }
      XDeleteProperty(dpy_, window, XA_WM_TRANSIENT_FOR);
      link.released_at = now;
      asked = true;
    }
    // Window managers hide and move a transient window with the one it belongs to: what the
    // fullscreen window went through (minimized, sent to another desktop) our window went
    // through with it, and is undone. The window manager may show that to us only after the
    // fullscreen window's own change, so this is looked at again at every change for a while.
    if (!link.was_hidden && holds(*our_state, atoms_[kStateHidden])) {
      (void)send_wm_message(dpy_, window, atoms_[kWmState], kStateRemove,
                            static_cast<long>(atoms_[kStateHidden]), 0, kSourceApplication);
      asked = true;
    }
    if (link.desktop && desktop_of(ours) != link.desktop) {
      (void)send_wm_message(dpy_, window, atoms_[kWmDesktop], *link.desktop, kSourceApplication,
                            0, 0);
      asked = true;
    }
    if (asked) {
      states_.erase(ours);
      (void)sync_and_take_error(dpy_);
      ++round_trips_;
    }
    if (now - *link.released_at >= kTopmostCheckInterval) {
      it = links_.erase(it);
    } else {
      ++it;
    }
  }
}

void X11Stacking::rest(std::chrono::milliseconds period) {
  const auto deadline = std::chrono::steady_clock::now() + period;
  if (!dpy_ || links_.empty()) {
    std::this_thread::sleep_until(deadline);
    return;
  }
  // Only a window kept over a fullscreen one needs watching between ticks: the moment that one
  // is minimized or sent away, ours went with it and is brought back, not half a second later.
  XFlush(dpy_);
  for (;;) {
    if (take_changes()) {
      release_finished_links();
      if (links_.empty()) {
        std::this_thread::sleep_until(deadline);
        return;
      }
      continue;  // the round trips just made may have brought more
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
    (void)::poll(&fd, 1, static_cast<int>(left.count()) + 1);
  }
}

}  // namespace mirvane::desktop::x11
