#include "desktop/topmost/start.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "desktop/topmost/suspension.h"
#include "desktop/topmost/watchdog.h"
#include "desktop/topmost/x11/x11_stacking.h"

namespace mirvane::desktop {
namespace {

std::atomic<bool> topmost_watchdog_started{false};

// The exit code of every other start-up failure of the program.
constexpr int kStartupFailure = 101;

const std::string kThreadName = "topmost-watchdog";
// Linux keeps 15 bytes of a thread's name and refuses longer ones outright, so the name is
// cut to "topmost-watchdo" (what ps and /proc show).
constexpr std::size_t kThreadNameMax = 15;

}  // namespace

void topmost_watchdog_main(shell::AppPtr app) {
  append_watchdog_log(*app, watchdog_start_line(static_cast<std::uint32_t>(::getpid())));
  x11::X11Stacking model(app);
  TopmostWatchdog watchdog(model, [&app](std::string_view line) { append_watchdog_log(*app, line); });
  for (;;) {
    std::this_thread::sleep_for(kTopmostCheckInterval);
    const std::vector<std::string> exempt = topmost_exempt_labels();
    watchdog.tick(exempt, app->windows());
  }
}

void start_topmost_watchdog(shell::AppPtr app) {
  if (topmost_watchdog_started.exchange(true)) return;
  auto* owned = new shell::AppPtr(std::move(app));
  pthread_t thread;
  const int e = pthread_create(
      &thread, nullptr,
      [](void* p) -> void* {
        pthread_setname_np(pthread_self(), kThreadName.substr(0, kThreadNameMax).c_str());
        shell::AppPtr handle = std::move(*static_cast<shell::AppPtr*>(p));
        delete static_cast<shell::AppPtr*>(p);
        topmost_watchdog_main(std::move(handle));
      },
      owned);
  if (e != 0) {
    delete owned;
    std::string msg = "topmost: no se pudo crear el hilo del watchdog: ";
    msg += std::strerror(e);
    msg += '\n';
    std::fputs(msg.c_str(), stderr);
    std::fflush(stderr);
    // Other threads (the toolkit's, the tracker's) are running: leave without running exit
    // handlers under them.
    std::_Exit(kStartupFailure);
  }
  pthread_detach(thread);
}

}  // namespace mirvane::desktop
