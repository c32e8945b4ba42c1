// What one media-card poll costs on the main thread: the media-session query with one answering
// player whose cover is a 1 MiB PNG (no target of its own), and with a player that never
// answers beside it, which must be given up within the D-Bus call bound.
//
// Usage: media_bench [runs]   (default 20; needs a session bus, which scripts/bench.sh provides)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/media/media_session.h"
#include "desktop/media/mpris/mpris_players.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using namespace mirvane::desktop::media;

// The hung player is given up at the bound; allow a tenth more for the rest of the query.
constexpr double kHungTargetMs = 1.1 * static_cast<double>(kMprisCallBound.count());

struct Player {
  pid_t pid = -1;
  ~Player() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

bool start(Player& player, std::vector<std::string> args) {
  static int counter = 0;
  args.insert(args.begin(), {MIRVANE_TEST_PLAYER, "--name",
                             "mirvanebench_p" + std::to_string(getpid()) + "_" +
                                 std::to_string(counter++)});
  int out[2];
  if (pipe(out) != 0) return false;
  player.pid = fork();
  if (player.pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string seen;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline && seen.find("ready") == std::string::npos) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buf[64];
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<std::size_t>(n));
    }
  }
  close(out[0]);
  return seen.find("ready") != std::string::npos;
}

double query_ms(bool& ok) {
  const auto t0 = Clock::now();
  ok = read_media_session().ok();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const fs::path cover = fs::temp_directory_path() / ("mirvane-bench-cover-" + std::to_string(getpid()) + ".png");
  {
    std::vector<char> bytes(1 << 20, '\x5A');
    const char png[] = {'\x89', 'P', 'N', 'G'};
    std::copy(png, png + 4, bytes.begin());
    std::ofstream(cover, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  int status = 0;
  {
    Player playing;
    if (!start(playing, {"--status", "Playing", "--title", "t", "--artist", "a", "--art-url",
                         "file://" + cover.string()})) {
      std::fprintf(stderr, "media_bench: the test player did not start\n");
      fs::remove(cover);
      return 1;
    }
    std::vector<double> times;
    bool ok = true;
    for (int i = 0; i < runs && ok; ++i) times.push_back(query_ms(ok));
    if (!ok) {
      std::fprintf(stderr, "media_bench: the query failed\n");
      status = 1;
    } else {
      std::printf("media query, one player, 1 MiB PNG cover: median %.2f ms over %d runs "
                  "(no target)\n", median(times), runs);
    }

    Player hung;
    if (!start(hung, {"--hang"})) {
      std::fprintf(stderr, "media_bench: the hung player did not start\n");
      status = 1;
    } else {
      std::vector<double> hung_times;
      const int hung_runs = std::min(runs, 5);
      for (int i = 0; i < hung_runs && ok; ++i) hung_times.push_back(query_ms(ok));
      const double worst = *std::max_element(hung_times.begin(), hung_times.end());
      const bool met = ok && worst <= kHungTargetMs;
      std::printf("media query beside a player that never answers: worst %.1f ms over %d runs "
                  "(target <= %.0f ms) %s\n", worst, hung_runs, kHungTargetMs,
                  met ? "MET" : "MISSED");
      if (!met) status = 1;
    }
  }
  fs::remove(cover);
  return status;
}
