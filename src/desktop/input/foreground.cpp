#include "desktop/input/foreground.h"

#include <unistd.h>

#include "common/thread.h"

namespace mirvane::desktop::input {

std::atomic<WindowId> last_foreign_foreground_window{0};
std::atomic<bool> foreground_tracker_started{false};

void on_foreground_event(WindowId window, std::uint32_t owner_pid) {
  if (window == 0) return;
  if (owner_pid == static_cast<std::uint32_t>(::getpid())) return;
  last_foreign_foreground_window.store(window);
}

void start_tracker_once(std::function<void()> body) {
  if (foreground_tracker_started.exchange(true)) return;
  if (!start_detached_thread({}, std::move(body))) stop_at_startup("failed to spawn thread");
}

}  // namespace mirvane::desktop::input
