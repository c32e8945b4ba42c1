// The watchdog's cost with ten windows of ours on top: the CPU time of the real
// "topmost-watchdog" thread over a measured span (from /proc), and the X round trips one check
// needs (counted by a second stacking model ticking over the same windows).
//
// Usage: topmost_bench [seconds]   (default 60; needs an X display with an EWMH window manager)
#include <unistd.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "desktop/topmost/start.h"
#include "desktop/topmost/watchdog.h"
#include "desktop/topmost/x11/x11_stacking.h"
#include "shell/testing/fake_app.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace mirvane;

constexpr int kWindows = 10;
constexpr int kOrdinaryWindows = 3;
constexpr double kTargetCpuPercent = 0.2;

class BenchApp : public shell::testing::FakeApp {
 public:
  std::vector<shell::WindowInfo> list;
  std::vector<shell::WindowInfo> windows() override { return list; }
};

Window make_window(Display* dpy, int i, bool above) {
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 40 * i, 30 * i, 240, 160, 0, 0, 0);
  if (above) {
    Atom a = XInternAtom(dpy, "_NET_WM_STATE_ABOVE", False);
    XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&a), 1);
  }
  XMapWindow(dpy, w);
  return w;
}

bool all_stacked(Display* dpy, const std::vector<Window>& ws) {
  Atom type;
  int format;
  unsigned long n = 0, after;
  unsigned char* data = nullptr;
  XGetWindowProperty(dpy, DefaultRootWindow(dpy),
                     XInternAtom(dpy, "_NET_CLIENT_LIST_STACKING", False), 0, 4096, False,
                     XA_WINDOW, &type, &format, &n, &after, &data);
  std::size_t found = 0;
  auto* v = reinterpret_cast<unsigned long*>(data);
  for (Window w : ws)
    for (unsigned long k = 0; k < n; ++k) found += v[k] == w;
  if (data) XFree(data);
  return found == ws.size();
}

// The task folder of the thread named `name` in /proc/self/task, or empty.
std::filesystem::path thread_task(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string n;
    std::getline(comm, n);
    if (n == name) return task.path();
  }
  return {};
}

// CPU time of the task in seconds: schedstat's run time (nanoseconds, exact) when the kernel
// keeps it, else utime + stime from stat (clock ticks, sampled: coarse for a thread that wakes
// twice a second).
double task_cpu_seconds(const std::filesystem::path& task, bool* exact) {
  std::ifstream sched(task / "schedstat");
  unsigned long long run_ns = 0;
  if (sched >> run_ns) {
    *exact = true;
    return double(run_ns) / 1e9;
  }
  *exact = false;
  std::ifstream stat(task / "stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fputs("topmost_bench: cannot open the display\n", stderr);
    return 2;
  }
  auto app = std::make_shared<BenchApp>();
  const auto folder = std::filesystem::temp_directory_path() /
                      ("mirvane-topmost-bench-" + std::to_string(::getpid()));
  app->set_folder(shell::Folder::AppData, folder);
  std::vector<Window> all;
  for (int i = 0; i < kOrdinaryWindows; ++i) all.push_back(make_window(dpy, i, false));
  for (int i = 0; i < kWindows; ++i) {
    const Window w = make_window(dpy, kOrdinaryWindows + i, true);
    all.push_back(w);
    app->list.push_back({"w" + std::to_string(i), w, true, true});
  }
  XSync(dpy, False);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!all_stacked(dpy, all)) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fputs("topmost_bench: the window manager did not take the windows\n", stderr);
      return 2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // Round trips: the same checks on a model of our own.
  desktop::x11::X11Stacking model(nullptr);
  int log_lines = 0;
  desktop::TopmostWatchdog counter(model, [&](std::string_view) { ++log_lines; });
  counter.tick({}, app->list);  // opens the connection
  const auto before = model.round_trips();
  constexpr int kTicks = 200;
  const double cpu_before = thread_cpu_seconds();
  for (int i = 0; i < kTicks; ++i) counter.tick({}, app->list);
  const double cpu_per_tick_us = (thread_cpu_seconds() - cpu_before) / kTicks * 1e6;
  const double per_tick = double(model.round_trips() - before) / kTicks;

  desktop::start_topmost_watchdog(app);
  const std::string name = "topmost-watchdo";  // Linux keeps 15 bytes of a thread name
  std::filesystem::path task;
  while ((task = thread_task(name)).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  bool exact = false;
  const double t0 = task_cpu_seconds(task, &exact);
  const auto w0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu_s = task_cpu_seconds(task, &exact) - t0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  const double percent = 100.0 * cpu_s / wall;

  std::printf("watchdog thread CPU over %.1f s with %d windows: %.4f s = %.4f%% of one core "
              "(target: under %.1f%%; from /proc %s)\n",
              wall, kWindows, cpu_s, percent, kTargetCpuPercent, exact ? "schedstat" : "stat");
  std::printf("X round trips per check: %.2f (%.1f per tick of %d windows; %d log lines)\n",
              per_tick / kWindows, per_tick, kWindows, log_lines);
  std::printf("CPU per tick, back to back: %.0f us\n", cpu_per_tick_us);
  std::printf("%s\n", percent < kTargetCpuPercent ? "PASS" : "OVER TARGET");
  std::fflush(stdout);
  std::filesystem::remove_all(folder);
  // The watchdog thread never ends; leave without running destructors under it.
  std::_Exit(percent < kTargetCpuPercent ? 0 : 1);
}
