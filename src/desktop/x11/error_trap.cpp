#include "desktop/x11/error_trap.h"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

// Xlib's default handler, exported for extensions. Declared here because <X11/Xlibint.h>, which
// declares it, defines min and max macros that break the standard headers.
extern "C" int _XDefaultError(Display* dpy, XErrorEvent* event);

namespace mirvane::desktop::x11 {
namespace {

struct Trapped {
  int last_code = 0;
  std::uint64_t count = 0;
};

struct State {
  std::mutex mu;
  std::unordered_map<Display*, Trapped> trapped;  // guarded by mu
  std::atomic<XErrorHandler> previous{nullptr};   // null: drop untrapped errors
  std::atomic<std::uint64_t> total{0};
  std::once_flag install;
};

// Leaked on purpose: threads that are never joined may still report errors while statics go.
State& state() {
  static State* s = new State();
  return *s;
}

int on_x_error(Display* dpy, XErrorEvent* ev) {
  State& s = state();
  {
    std::lock_guard lock(s.mu);
    if (auto it = s.trapped.find(dpy); it != s.trapped.end()) {
      it->second.last_code = ev->error_code;
      ++it->second.count;
      s.total.fetch_add(1, std::memory_order_relaxed);
      return 0;
    }
  }
  // Called outside the lock: the handler before ours may itself make X requests.
  const XErrorHandler forward = s.previous.load(std::memory_order_acquire);
  return forward ? forward(dpy, ev) : 0;
}

void install_once(State& s) {
  std::call_once(s.install, [&s] {
    // Xlib has no call that only reads the handler. Swapping ours in directly and comparing with
    // Xlib's default by address never leaves the default installed, even for a moment in which
    // an error on another thread's connection would end the program. An error that arrives
    // before `previous` is stored is dropped, which is the safe side.
    const XErrorHandler before = XSetErrorHandler(&on_x_error);
    if (before != &_XDefaultError) {
      s.previous.store(before, std::memory_order_release);
    }
  });
}

}  // namespace

void install_error_trap() { install_once(state()); }

void trap_errors(Display* dpy) {
  State& s = state();
  install_once(s);
  std::lock_guard lock(s.mu);
  s.trapped[dpy] = Trapped{};
}

void untrap_errors(Display* dpy) {
  State& s = state();
  std::lock_guard lock(s.mu);
  s.trapped.erase(dpy);
}

int take_trapped_error(Display* dpy) {
  State& s = state();
  std::lock_guard lock(s.mu);
  auto it = s.trapped.find(dpy);
  if (it == s.trapped.end()) return 0;
  const int code = it->second.last_code;
  it->second.last_code = 0;
  return code;
}

int sync_and_take_error(Display* dpy) {
  XSync(dpy, False);
  return take_trapped_error(dpy);
}

std::uint64_t trapped_error_count(Display* dpy) {
  State& s = state();
  std::lock_guard lock(s.mu);
  auto it = s.trapped.find(dpy);
  return it == s.trapped.end() ? 0 : it->second.count;
}

std::uint64_t trapped_error_total() { return state().total.load(std::memory_order_relaxed); }

}  // namespace mirvane::desktop::x11
