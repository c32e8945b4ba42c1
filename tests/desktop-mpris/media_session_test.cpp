// The media-session query against players of our own on the harness's private session bus.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec/base64.h"
#include "desktop/media/media.h"
#include "desktop/media/media_session.h"
#include "desktop/media/mpris/mpris_players.h"

namespace mirvane::desktop::media {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One test player process, killed by its PID when the test ends.
class Player {
 public:
  explicit Player(std::vector<std::string> args) {
    static int counter = 0;
    name_ = "mirvanetest_p" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    args.insert(args.begin(), {MIRVANE_TEST_PLAYER, "--name", name_});
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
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
    // Ready once it prints "ready", i.e. once it owns its name.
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
    ready_ = seen.find("ready") != std::string::npos;
  }
  ~Player() { stop(); }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    // The bus drops the name when the connection closes; wait until it is gone from the list.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      auto reports = ask_mpris_players();
      bool present = false;
      if (reports)
        for (const auto& r : *reports) present |= r.bus_name.ends_with(name_);
      if (!present) return;
    }
  }
  bool ready() const { return ready_; }

 private:
  std::string name_;
  pid_t pid_ = -1;
  bool ready_ = false;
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
