/*
 * Binds the input commands to the shared X11 executor. The do_ functions build a KeyDelivery on
 * each call, with the same X11Input as both sink and desktop, and leave replies, waits and focus
 * to the functions of delivery.h. send_media_key injects directly, with no focus step.
 */
#include "desktop/input/commands.h"

#include <thread>

#include "desktop/input/delivery.h"
#include "desktop/input/media_key.h"
#include "desktop/input/x11/x11_input.h"

namespace mirvane::desktop::input {
namespace {

class SteadyClock final : public Clock {
 public:
  void sleep_for(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};

KeyDelivery real_delivery() {
  // Static because the returned KeyDelivery only refers to the clock, which must outlive this
  // call.
  static SteadyClock clock;
  x11::X11Input& x = x11::shared_input();
  return KeyDelivery{x, x, clock, &start_foreground_tracker,
                     [] { return last_foreign_foreground_window.load(); }};
}

}  // namespace

void start_foreground_tracker() { start_tracker_once(&x11::foreground_tracker_main); }

std::string do_simulate_key(shell::AppHandle& app, std::string_view key) {
  KeyDelivery d = real_delivery();
  return simulate_key(d, x11::shared_input(), app, key);
}

std::string do_simulate_keys(shell::AppHandle& app, const std::vector<std::string>& keys,
                             const std::optional<std::string>& window_label) {
  KeyDelivery d = real_delivery();
  std::optional<std::string_view> label;
  // Views the caller's string, which outlives this call; an empty label is passed on, not turned
  // into none.
  if (window_label) label = *window_label;
  return simulate_keys(d, x11::shared_input(), app, keys, label);
}

std::string do_simulate_media(shell::AppHandle& app, std::string_view action) {
  KeyDelivery d = real_delivery();
  return press_media_button(d, app, action);
}

std::string do_simulate_mouse(shell::AppHandle& app, std::string_view action) {
  KeyDelivery d = real_delivery();
  return press_mouse_button(d, app, action);
}

bool send_media_key(MediaKey key) {
  x11::X11Input& x = x11::shared_input();
  const auto code = static_cast<std::uint16_t>(key);
  // Press and release travel in one batch, without the wait deliver_keys puts between them.
  const KeyEvent events[] = {{code, kKeyEventExtended, false},
                             {code, kKeyEventExtended | kKeyEventUp, false}};
  return x.inject_keys(events);
}

}  // namespace mirvane::desktop::input
