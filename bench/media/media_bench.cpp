// What one media-card poll costs on the main thread: the media-session query with one answering
// player whose cover is a 1 MiB PNG (no target of its own), and with a player that never
// answers beside it, which must be given up within the D-Bus call bound.
//
// Usage: media_bench [runs]   (default 20; needs a session bus, which scripts/bench.sh provides)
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
#include "test_player_process.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using namespace mirvane::desktop::media;

// The hung player is given up at the bound; allow a tenth more for the rest of the query.
constexpr double kHungTargetMs = 1.1 * static_cast<double>(kMprisCallBound.count());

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
    mirvane::testing::TestPlayerProcess playing(
        "mirvanebench_p", {"--status", "Playing", "--title", "t", "--artist", "a", "--art-url",
                           "file://" + cover.string()});
    if (!playing.ready()) {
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

    mirvane::testing::TestPlayerProcess hung("mirvanebench_p", {"--hang"});
    if (!hung.ready()) {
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
