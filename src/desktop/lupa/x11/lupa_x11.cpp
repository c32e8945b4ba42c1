#include "common/thread.h"
#include "desktop/lupa/lupa.h"
#include "desktop/lupa/x11/x11_lupa.h"

namespace mirvane::desktop::lupa {

Result<void> x11::launch_lupa_thread(std::function<void()> body) {
  return start_detached_thread({.name = "lupa"}, std::move(body));  // nobody waits for a session
}

LupaShared& lupa_shared() {
  // Leaked on purpose: detached session threads may still use it while the program exits.
  static LupaShared* shared = new LupaShared(
      x11::launch_lupa_thread, [] { return std::make_unique<x11::X11Lupa>(wall_clock_ms); },
      wall_clock_ms);
  return *shared;
}

Result<void> lupa_start(shell::AppPtr app, std::int32_t x, std::int32_t y, std::int32_t w,
                        std::int32_t h, bool once, std::optional<std::string> target) {
  return lupa_shared().lupa_start(std::move(app), x, y, w, h, once, std::move(target));
}

void lupa_stop() { lupa_shared().lupa_stop(); }

}  // namespace mirvane::desktop::lupa
