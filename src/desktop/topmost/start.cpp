/*
 * Runs the always-on-top check on one detached thread. An atomic flag lets a single start through;
 * the thread then holds the app handle, keeps the model and the watchdog on its own stack, and
 * loops: rest, copy the exempt labels, take the window snapshot, tick.
 */
#include "desktop/topmost/start.h"

#include <unistd.h>

#include <atomic>
#include <string>

#include "common/thread.h"
#include "desktop/topmost/suspension.h"
#include "desktop/topmost/watchdog.h"
#include "desktop/topmost/x11/x11_stacking.h"

namespace mirvane::desktop {
namespace {

std::atomic<bool> topmost_watchdog_started{false};

}  // namespace

void topmost_watchdog_main(shell::AppPtr app) {
  append_watchdog_log(*app, watchdog_start_line(static_cast<std::uint32_t>(::getpid())));
  x11::X11Stacking model(app);
  TopmostWatchdog watchdog(model, [&app](std::string_view line) { append_watchdog_log(*app, line); });
  for (;;) {
    model.rest(kTopmostCheckInterval);
    // Copied before the tick, so a suspension that begins mid-tick counts from the next one.
    const std::vector<std::string> exempt = topmost_exempt_labels();
    watchdog.tick(exempt, app->windows());
  }
}

void start_topmost_watchdog(shell::AppPtr app) {
  // Sets the flag and reads its old value in one step, so two racing callers cannot both see
  // false.
  if (topmost_watchdog_started.exchange(true)) return;
  // ps and /proc show it as "topmost-watchdo": Linux keeps 15 bytes of a name.
  auto started = start_detached_thread({.name = "topmost-watchdog"},
                                       [app = std::move(app)] { topmost_watchdog_main(app); });
  if (!started)
    stop_at_startup("topmost: no se pudo crear el hilo del watchdog: " + started.error());
}

}  // namespace mirvane::desktop
