// The shell's benchmarks that need the shell itself (not the program): the invoke round trip,
// timed natively, and a set of open windows with an animated page for the memory figures.
//
//   mirvane_bench_shell invoke [calls]     prints p50/p99 of the round trip in microseconds, timed
//                                          as the reference window times its echo (run.sh)
//   mirvane_bench_shell windows [count]    opens `count` windows (main included), animates them,
//                                          prints "ready" and runs until terminated
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "manifest/front_end/front_end.h"
#include "shell/gtk_shell.h"
#include "shell/shell.h"

using namespace mirvane;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kAnimate = R"JS(
  const s = document.createElement("style");
  s.textContent = "@keyframes spin{to{transform:rotate(360deg)}}" +
    ".bench-spin{position:fixed;left:20px;top:20px;width:60px;height:60px;" +
    "background:linear-gradient(90deg,#e44,#44e);animation:spin 1s linear infinite}";
  document.head.appendChild(s);
  const d = document.createElement("div");
  d.className = "bench-spin";
  document.body.appendChild(d);
  const t = document.createElement("div");
  t.style.cssText = "position:fixed;left:100px;top:30px;font:16px sans-serif;color:#fff";
  document.body.appendChild(t);
  let n = 0;
  const tick = () => { t.textContent = String(n++); requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  window.__MIRVANE__.invoke("bench_loaded", {});
)JS";

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "invoke";
  long count = argc > 2 ? std::strtol(argv[2], nullptr, 10) : (mode == "invoke" ? 5000 : 10);
  const long warmup = 200;

  std::vector<Clock::time_point> arrivals;
  arrivals.reserve(static_cast<std::size_t>(count + warmup + 1));
  long loaded = 0;

  shell::ShellBuilder builder;
  builder.invoke_handler([&](shell::InvokeCall&& call) {
    if (call.command == "bench_ping") {
      arrivals.push_back(Clock::now());
      call.responder->resolve("null");
      return true;
    }
    if (call.command == "bench_done") {
      std::vector<double> us;
      for (std::size_t i = static_cast<std::size_t>(warmup) + 1; i < arrivals.size(); ++i)
        us.push_back(std::chrono::duration<double, std::micro>(arrivals[i] - arrivals[i - 1]).count());
      std::printf("shell invoke p50_us=%.0f p99_us=%.0f n=%zu\n", percentile(us, 0.50),
                  percentile(us, 0.99), us.size());
      std::fflush(stdout);
      std::exit(0);
    }
    if (call.command == "bench_loaded") {
      call.responder->resolve("null");
      if (++loaded == count) {
        std::printf("ready\n");
        std::fflush(stdout);
      }
      return true;
    }
    return false;
  });
  builder.setup_hook([&](const shell::AppPtr& app) -> Result<void> {
    auto gtk = std::dynamic_pointer_cast<shell::GtkShell>(app);
    if (mode == "invoke") {
      gtk->run_script("main", "(async () => { for (let i = 0; i < " + std::to_string(count + warmup) +
                                  "; ++i) await window.__MIRVANE__.invoke('bench_ping', {});"
                                  " await window.__MIRVANE__.invoke('bench_done', {}); })()");
      return {};
    }
    gtk->run_script("main", kAnimate);
    for (long i = 1; i < count; ++i) {
      manifest::WindowRecord rec;
      rec.label = "bench-" + std::to_string(i);
      rec.url = "index.html?window=bench";
      rec.width = 300;
      rec.height = 200;
      rec.decorations = false;
      rec.transparent = true;
      rec.always_on_top = true;
      rec.skip_taskbar = true;
      rec.x = 20.0 + 40.0 * static_cast<double>(i);
      rec.y = 20.0 + 30.0 * static_cast<double>(i);
      auto made = gtk->create_window(rec, nullptr);
      if (!made) return make_error(made.error());
      gtk->run_script(rec.label, kAnimate);
    }
    return {};
  });
  auto ran = builder.run(manifest::generated_context());
  if (!ran) {
    std::fprintf(stderr, "shell bench: %s\n", ran.error().c_str());
    return 1;
  }
  return *ran;
}
