// One render step of the magnifier (pointer read, screen read, zoom, drawing, put to the lens
// window, and the server's work up to an XSync) at each zoom, over 600 frames, and the CPU share
// of a session left open. Needs an X display; bench/lupa/run.sh runs it.
#include <X11/Xlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "desktop/lupa/lupa.h"
#include "desktop/lupa/session.h"
#include "desktop/lupa/x11/x11_lupa.h"
#include "shell/testing/fake_app.h"

using namespace mirvane::desktop::lupa;

namespace {

constexpr int kFrames = 600;

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

bool bench_zoom(std::int32_t zoom, Display* pointer) {
  LupaShared shared(nullptr, nullptr, wall_clock_ms);
  shared.lupa_zoom = zoom;
  LupaSession session;
  session.shared = &shared;
  session.lupa_deadline_ms = wall_clock_ms() + kSessionLifetimeMs;
  x11::X11Lupa lupa(wall_clock_ms);
  if (!lupa.open(session) || !lupa.has_lens()) {
    std::fprintf(stderr, "lupa_bench: no magnifier windows on this display\n");
    return false;
  }
  Window root = DefaultRootWindow(pointer);
  std::vector<double> ms;
  ms.reserve(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    // The pointer wanders, so every frame reads and draws a different part of the screen.
    XWarpPointer(pointer, None, root, 0, 0, 0, 0, 400 + (i * 7) % 900, 300 + (i * 3) % 500);
    XSync(pointer, False);
    const auto t0 = std::chrono::steady_clock::now();
    lupa.render_step(session);
    XSync(lupa.display(), False);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("render step, zoom %d: median %.3f ms, p95 %.3f ms over %d frames (target: < 4 ms)\n",
              zoom, ms[ms.size() / 2], ms[ms.size() * 95 / 100], kFrames);
  lupa.close();
  return true;
}

// The drawing alone, without X: what the rasteriser costs of the step.
void bench_draw(std::int32_t zoom) {
  const LensGeometry g = lens_geometry(zoom);
  std::vector<std::uint32_t> source(static_cast<std::size_t>(g.s) * g.s);
  LensSurface surface;
  std::vector<double> ms;
  for (int i = 0; i < kFrames; ++i) {
    for (std::size_t k = 0; k < source.size(); ++k) source[k] = static_cast<std::uint32_t>(k * 2654435761u + i);
    const auto t0 = std::chrono::steady_clock::now();
    surface.draw({zoom, false, i % 10 == 0, source[source.size() / 2]}, source);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("  drawing alone, zoom %d: median %.3f ms\n", zoom, ms[ms.size() / 2]);
}

}  // namespace

int main() {
  Display* pointer = XOpenDisplay(nullptr);
  if (!pointer) {
    std::fprintf(stderr, "lupa_bench: no X display\n");
    return 2;
  }
  for (std::int32_t zoom : {100, 200, 300}) {
    if (!bench_zoom(zoom, pointer)) return 1;
    bench_draw(zoom);
  }

  // A whole session on its own thread, pointer moving, for three seconds.
  auto app = std::make_shared<mirvane::shell::testing::FakeApp>();
  if (!lupa_start(app, 0, 0, 0, 0, false, "palette").ok() || !app->wait_for_count(1)) {
    std::fprintf(stderr, "lupa_bench: the session did not open\n");
    return 1;
  }
  const double cpu0 = cpu_seconds();
  const auto t0 = std::chrono::steady_clock::now();
  Window root = DefaultRootWindow(pointer);
  for (int i = 0; std::chrono::steady_clock::now() - t0 < std::chrono::seconds(3); ++i) {
    XWarpPointer(pointer, None, root, 0, 0, 0, 0, 400 + (i * 7) % 900, 300 + (i * 3) % 500);
    XFlush(pointer);
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double share = (cpu_seconds() - cpu0) / wall * 100.0;
  lupa_stop();
  std::printf("open session, zoom 100, pointer moving: %.1f%% of one core (reported; "
              "the X server's own work is not counted)\n",
              share);
  XCloseDisplay(pointer);
  return 0;
}
