// The media-session query against players of our own on the harness's private session bus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/base64.h"
#include "desktop/media/media.h"
#include "desktop/media/media_session.h"
#include "desktop/media/mpris/mpris_players.h"
#include "test_player_process.h"

namespace mirvane::desktop::media {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One test player process, killed when the test ends; its bus name is gone from the list by then.
class Player {
 public:
  explicit Player(std::vector<std::string> args) : process_("mirvanetest_p", std::move(args)) {}
  ~Player() { stop(); }
  void stop() {
    if (stopped_) return;
    stopped_ = true;
    process_.kill_now();
    // The bus drops the name when the connection closes; wait until it is gone from the list.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      auto reports = ask_mpris_players();
      bool present = false;
      if (reports)
        for (const auto& r : *reports) present |= r.bus_name.ends_with(process_.name());
      if (!present) return;
    }
  }
  bool ready() const { return process_.ready(); }

 private:
  mirvane::testing::TestPlayerProcess process_;
  bool stopped_ = false;
};

class MediaSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
        << "run under tests/harness/session.sh";
    dir_ = fs::temp_directory_path() / ("mirvane-mpris-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string cover(const std::string& name, std::size_t size, std::vector<std::uint8_t> head) {
    std::vector<char> bytes(size, '\x07');
    for (std::size_t i = 0; i < head.size() && i < size; ++i) bytes[i] = static_cast<char>(head[i]);
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    return "file://" + p.string();
  }
  fs::path dir_;
};

TEST_F(MediaSession, NoPlayerAnswersTheNoSessionErrorAndNoBusItsOwn) {
  auto info = read_media_session();
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error(), no_session_error_text());

  const std::string saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-bus").string()).c_str(), 1);
  info = read_media_session();
  setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  ASSERT_FALSE(info.ok());
  EXPECT_NE(info.error(), no_session_error_text());
  EXPECT_TRUE(info.error().ends_with(")")) << info.error();
}

std::size_t open_descriptors() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST_F(MediaSession, RepeatedQueriesLeaveNoDescriptorsBehind) {
  // The dock asks every 3 s for as long as a media card is shown.
  Player player({"--status", "Playing", "--title", "t"});
  ASSERT_TRUE(player.ready());
  ASSERT_TRUE(read_media_session().ok());  // first-use set-up of GIO happens here
  // A connection's socket is closed on GDBus's own thread, some time after the query returns,
  // so either count may still hold it: the baseline is the lowest count seen while it settles,
  // and a leak shows as one descriptor per query, far above that slack.
  const auto lowest_within = [](std::chrono::milliseconds span) {
    std::size_t lowest = open_descriptors();
    const auto deadline = Clock::now() + span;
    while (Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      lowest = std::min(lowest, open_descriptors());
    }
    return lowest;
  };
  const std::size_t before = lowest_within(std::chrono::milliseconds(300));
  constexpr int kQueries = 20;
  for (int i = 0; i < kQueries; ++i) ASSERT_TRUE(read_media_session().ok());
  std::size_t after = open_descriptors();
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (after > before && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    after = open_descriptors();
  }
  EXPECT_LE(after, before) << "after " << kQueries << " queries";
}

TEST_F(MediaSession, CoverArtBecomesADataUrlWithinItsLimits) {
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
  struct Case {
    const char* what;
    std::string art_url;
    std::string prefix;  // of the thumbnail; "" means the thumbnail is empty
    std::size_t bytes;
  } cases[] = {
      {"no art", "", "", 0},
      {"png", cover("a.png", 64, png), "data:image/png;base64,", 64},
      {"gif", cover("a.gif", 64, gif), "data:image/jpeg;base64,", 64},
      {"largest", cover("big.png", 4'999'999, png), "data:image/png;base64,", 4'999'999},
      {"too large", cover("huge.png", 5'000'000, png), "", 0},
      {"remote", "https://example.com/cover.png", "", 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--status", "Playing", "--title", "Tëst \"title\"",
                                     "--artist", "One", "--artist", "Two"};
    if (!c.art_url.empty()) args.insert(args.end(), {"--art-url", c.art_url});
    Player player(args);
    ASSERT_TRUE(player.ready()) << c.what;
    const auto info = read_media_session();
    ASSERT_TRUE(info.ok()) << c.what << ": " << info.error();
    EXPECT_EQ(info->title, "Tëst \"title\"") << c.what;
    EXPECT_EQ(info->artist, "One, Two") << c.what;
    if (c.prefix.empty()) {
      EXPECT_EQ(info->thumbnail, "") << c.what;
    } else {
      ASSERT_TRUE(info->thumbnail.starts_with(c.prefix)) << c.what;
      EXPECT_EQ(info->thumbnail.size(), c.prefix.size() + 4 * ((c.bytes + 2) / 3)) << c.what;
    }
  }
  // The bytes themselves come through unchanged.
  Player player({"--art-url", cover("b.png", 8, png)});
  ASSERT_TRUE(player.ready());
  const auto info = read_media_session();
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->thumbnail, "data:image/png;base64," + codec::base64_encode(png));
}

TEST_F(MediaSession, PicksThePlayingThenThePausedPlayer) {
  Player stopped({"--status", "Stopped", "--title", "stopped"});
  Player paused({"--status", "Paused", "--title", "paused"});
  auto playing = std::make_unique<Player>(std::vector<std::string>{"--status", "Playing", "--title", "playing"});
  ASSERT_TRUE(stopped.ready() && paused.ready() && playing->ready());
  auto info = read_media_session();
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->title, "playing");

  playing.reset();
  info = read_media_session();
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->title, "paused");

  paused.stop();
  info = read_media_session();
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->title, "stopped");
}

TEST_F(MediaSession, AHungPlayerIsGivenUpWithinTheBound) {
  Player hung({"--hang"});
  ASSERT_TRUE(hung.ready());
  auto started = Clock::now();
  auto info = read_media_session();
  EXPECT_LT(Clock::now() - started, 3 * kMprisCallBound);
  ASSERT_FALSE(info.ok());
  EXPECT_TRUE(info.error().ends_with("(0x00000018)")) << info.error();  // G_IO_ERROR_TIMED_OUT

  // Another player that answers is still found while the hung one keeps its name.
  Player paused({"--status", "Paused", "--title", "still here"});
  ASSERT_TRUE(paused.ready());
  started = Clock::now();
  info = read_media_session();
  EXPECT_LT(Clock::now() - started, 3 * kMprisCallBound);
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->title, "still here");
}

}  // namespace
}  // namespace mirvane::desktop::media
