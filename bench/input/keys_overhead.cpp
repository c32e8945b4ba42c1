// How long do_simulate_keys' work takes beyond its own waits (layout lookup, keysym to keycode,
// XTest, the flush, the activation request), as the median over many chords on the direct path,
// and how long `xdotool key` takes for the same chord. Prints both with the targets.
// Runs inside a private X session (scripts/bench.sh does that).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "desktop/input/commands.h"
#include "desktop/input/delivery.h"
#include "desktop/input/input_fakes.h"
#include "desktop/input/x11/x11_input.h"

extern char** environ;

namespace in = mirvane::desktop::input;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kChords = 200;

// Sleeps for real (the window manager needs the time) and adds up how long it slept.
class MeasuringClock final : public in::Clock {
 public:
  void sleep_for(std::chrono::milliseconds d) override {
    const auto t0 = SteadyClock::now();
    std::this_thread::sleep_for(d);
    slept += SteadyClock::now() - t0;
  }
  SteadyClock::duration slept{};
};

double ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string fmt(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  return std::string(buf, end);
}

pid_t spawn(std::vector<std::string> args, int out_fd, int in_fd) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, STDOUT_FILENO);
  if (in_fd >= 0) posix_spawn_file_actions_adddup2(&fa, in_fd, STDIN_FILENO);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

}  // namespace

int main() {
  in::x11::X11Input& x = in::x11::shared_input();
  if (!x.ok()) {
    std::fputs("bench/input: no X display (run under tests/harness/session.sh)\n", stderr);
    return 1;
  }
  in::start_foreground_tracker();

  // The application the keys are for: another process's window, focused once.
  int out[2], keep[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(keep, O_CLOEXEC) != 0) return 1;
  const pid_t observer = spawn({MIRVANE_OBSERVER_PATH, "--focus"}, out[1], keep[0]);
  close(out[1]);
  close(keep[0]);
  if (observer < 0) return 1;
  std::string ready;
  for (std::string line; ready.empty();) {
    char c;
    if (read(out[0], &c, 1) != 1) break;
    if (c != '\n') { line += c; continue; }
    if (line.rfind("ready ", 0) == 0) ready = line;
    line.clear();
  }
  if (ready.rfind("ready ", 0) != 0) {
    std::fputs("bench/input: the observer did not start\n", stderr);
    return 1;
  }
  const in::WindowId target = std::stoul(ready.substr(6), nullptr, 16);
  // The observer's report lines are not needed; drain them so it never blocks on the pipe.
  std::thread([fd = out[0]] {
    char buf[4096];
    while (read(fd, buf, sizeof buf) > 0) {
    }
  }).detach();
  const auto until = SteadyClock::now() + std::chrono::seconds(10);
  while (in::last_foreign_foreground_window.load() != target && SteadyClock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (in::last_foreign_foreground_window.load() != target) {
    std::fputs("bench/input: the tracker never saw the observer\n", stderr);
    return 1;
  }

  in::testing::Journal journal;
  mirvane::shell::testing::FakeApp app(journal);
  app.add_window("main");
  MeasuringClock clock;
  in::KeyDelivery delivery{x, x, clock, &in::start_foreground_tracker,
                           [] { return in::last_foreign_foreground_window.load(); }};
  const std::vector<std::string> chord = {"ctrl", "shift", "z"};

  std::vector<double> ours;
  int fallbacks = 0;
  for (int i = 0; i < kChords; ++i) {
    clock.slept = {};
    const auto t0 = SteadyClock::now();
    const std::string reply = in::simulate_keys(delivery, x, app, chord, std::nullopt);
    const auto total = SteadyClock::now() - t0;
    if (reply != "ok") return 1;
    if (ms(clock.slept) > 200) ++fallbacks;
    ours.push_back(ms(total - clock.slept));
  }

  std::vector<double> xdotool;
  for (int i = 0; i < kChords; ++i) {
    const int devnull = open("/dev/null", O_WRONLY);
    const auto t0 = SteadyClock::now();
    const pid_t pid = spawn({"xdotool", "key", "ctrl+shift+z"}, devnull, -1);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    const auto total = SteadyClock::now() - t0;
    close(devnull);
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fputs("bench/input: xdotool failed (is it installed?)\n", stderr);
      return 1;
    }
    xdotool.push_back(ms(total));
  }

  close(keep[1]);  // the observer ends with its input
  waitpid(observer, nullptr, 0);

  const double m_ours = median(ours);
  const double m_xdo = median(xdotool);
  const std::string n = std::to_string(kChords);
  std::printf("do_simulate_keys ctrl+shift+z, time beyond its waits: median %s ms over %s chords"
              " (%s took the fallback path)\n",
              fmt(m_ours).c_str(), n.c_str(), std::to_string(fallbacks).c_str());
  std::printf("xdotool key ctrl+shift+z: median %s ms over %s runs\n", fmt(m_xdo).c_str(),
              n.c_str());
  const bool met = m_ours < 2.0 && m_ours < m_xdo;
  std::printf("target: under 2 ms and below xdotool -> %s\n", met ? "met" : "NOT met");
  return 0;
}
