// Runs inside the desktop session: the session's PulseAudio with null sinks, servers of the
// test's own started and stopped by their pid, and an X server whose volume keys a root grab
// counts.
#include "desktop/volume/pulse/pulse_endpoint.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// After gtest: Xlib defines None and Bool as macros.
#include <X11/XF86keysym.h>
#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "desktop/volume/system_volume.h"

namespace mirvane::desktop::volume {
namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  std::array<char, 512> buf;
  while (fgets(buf.data(), buf.size(), pipe)) out += buf.data();
  pclose(pipe);
  return out;
}

// The raw per-channel volumes of a sink, as pactl prints them ("front-left: 26214 / 40% ...").
std::vector<long> channel_volumes(const std::string& sink) {
  const std::string out = run("pactl get-sink-volume " + sink);
  static const std::regex channel(R"(: (\d+) /)");
  std::vector<long> values;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), channel);
       it != std::sregex_iterator(); ++it)
    values.push_back(std::stol((*it)[1]));
  return values;
}

std::unique_ptr<VolumeEndpoint> pulse_factory() { return open_pulse_endpoint(); }

// PULSE_SERVER for one test, given back after it.
class ServerAddress {
 public:
  explicit ServerAddress(const std::string& address)
      : saved_(std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "") {
    setenv("PULSE_SERVER", address.c_str(), 1);
  }
  ~ServerAddress() {
    if (saved_.empty()) unsetenv("PULSE_SERVER");
    else setenv("PULSE_SERVER", saved_.c_str(), 1);
  }

 private:
  std::string saved_;
};

extern "C" char** environ;

// A PulseAudio daemon of the test's own on a socket of its own, with one null sink, started and
// ended by its pid: the same socket after a restart, as a desktop's server comes back.
class OwnServer {
 public:
  OwnServer() {
    char tmpl[] = "/tmp/mirvane-pulse-XXXXXX";
    folder_ = mkdtemp(tmpl);
    address_ = "unix:" + folder_ + "/native";
  }
  ~OwnServer() {
    stop();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  const std::string& address() const { return address_; }

  // Starts the daemon and waits (up to 20 s) until it answers.
  bool start() {
    const std::string socket = "module-native-protocol-unix socket=" + folder_ + "/native auth-anonymous=1";
    const std::string home = "HOME=" + folder_, runtime = "XDG_RUNTIME_DIR=" + folder_;
    std::vector<std::string> args = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                     "--system=false", "--use-pid-file=no", "--disable-shm=yes",
                                     "--log-target=stderr", "-L", socket,
                                     "-L", "module-null-sink sink_name=own_sink"};
    // No session bus: the session's own daemon holds the server's name there, and a second
    // daemon that finds it taken will not start.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string_view v(*e);
      if (!v.starts_with("HOME=") && !v.starts_with("XDG_RUNTIME_DIR=") &&
          !v.starts_with("DBUS_SESSION_BUS_ADDRESS="))
        env.emplace_back(v);
    }
    env.push_back(home);
    env.push_back(runtime);
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder_ + "/no-bus");
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const int r = posix_spawnp(&pid_, "pulseaudio", &quiet, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (r != 0) {
      pid_ = 0;
      return false;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (run("pactl -s " + address_ + " info").find("Server Name") != std::string::npos) return true;
      usleep(50'000);
    }
    return false;
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGCONT);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  void pause() { kill(pid_, SIGSTOP); }
  void resume() { kill(pid_, SIGCONT); }
  std::vector<long> own_sink_volumes() {
    const std::string out = run("pactl -s " + address_ + " get-sink-volume own_sink");
    static const std::regex channel(R"(: (\d+) /)");
    std::vector<long> values;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), channel); it != std::sregex_iterator(); ++it)
      values.push_back(std::stol((*it)[1]));
    return values;
  }
  void set_own_sink(const std::string& volume) {
    run("pactl -s " + address_ + " set-sink-volume own_sink " + volume);
  }

 private:
  std::string folder_;
  std::string address_;
  pid_t pid_ = 0;
};

struct NoKeys final : VolumeKeys {
  int presses = 0;
  void press(VolumeKey, int times) override { presses += times; }
};

// Each test gets its own null sink, made the default, so unloading it or changing the default
// leaves the session's sink alone.
class PulseSink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under tests/harness/session.sh";
    sink_ = "mirvane_vol_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    module_ = load_sink(sink_);
    ASSERT_FALSE(module_.empty());
    run("pactl set-default-sink " + sink_);
  }
  void TearDown() override {
    for (const auto& m : extra_modules_) run("pactl unload-module " + m);
    if (!module_.empty()) run("pactl unload-module " + module_);
    if (const char* base = std::getenv("MIRVANE_TEST_SINK")) run(std::string("pactl set-default-sink ") + base);
  }
  static std::string load_sink(const std::string& name) {
    std::string id = run("pactl load-module module-null-sink sink_name=" + name);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id.find_first_not_of("0123456789") == std::string::npos ? id : std::string();
  }

  std::string sink_;
  std::string module_;
  std::vector<std::string> extra_modules_;
  NoKeys keys_;
};

TEST_F(PulseSink, ReadsTheLoudestChannelAndSetsWithTheBalanceKept) {
  run("pactl set-sink-volume " + sink_ + " 8192 4096");
  VolumeService service(pulse_factory, keys_);
  EXPECT_EQ(service.init_volume().value(), 13u) << "8192 / 65536 = 0.125 reads as 13";
  EXPECT_TRUE(service.volume_endpoint_available());

  run("pactl set-sink-volume " + sink_ + " 26214 26214");
  ASSERT_TRUE(service.set_volume(40));
  EXPECT_EQ(channel_volumes(sink_), (std::vector<long>{26214, 26214}));

  run("pactl set-sink-volume " + sink_ + " 32768 16384");
  ASSERT_TRUE(service.set_volume(40));
  EXPECT_EQ(channel_volumes(sink_), (std::vector<long>{26214, 13107}));

  // Above the normal volume reads as 100.
  run("pactl set-sink-volume " + sink_ + " 98304");
  EXPECT_EQ(service.get_volume(), 100u);
  EXPECT_EQ(keys_.presses, 0);
}

TEST_F(PulseSink, FollowsTheDefaultSinkWhenItChangesAndWhenItGoes) {
  VolumeService service(pulse_factory, keys_);
  (void)service.init_volume_readonly(0);
  ASSERT_TRUE(service.volume_endpoint_available());

  const std::string other = sink_ + "_other";
  const std::string module = load_sink(other);
  ASSERT_FALSE(module.empty());
  extra_modules_.push_back(module);
  run("pactl set-sink-volume " + other + " 65536");
  run("pactl set-default-sink " + other);

  EXPECT_EQ(service.get_volume(), 100u) << "the new default's level";
  ASSERT_TRUE(service.set_volume(40));
  EXPECT_EQ(channel_volumes(other), (std::vector<long>{26214, 26214}));
  EXPECT_EQ(channel_volumes(sink_), (std::vector<long>{65536, 65536})) << "the old one untouched";

  // The default goes away: the server makes another sink the default, and that one is driven.
  run("pactl unload-module " + module);
  extra_modules_.clear();
  std::string now = run("pactl get-default-sink");
  while (!now.empty() && (now.back() == '\n' || now.back() == ' ')) now.pop_back();
  ASSERT_FALSE(now.empty());
  ASSERT_NE(now, other);
  const std::vector<long> before = channel_volumes(now);
  run("pactl set-sink-volume " + now + " 13107");
  EXPECT_EQ(service.get_volume(), 20u);
  ASSERT_TRUE(service.set_volume(30));
  EXPECT_EQ(channel_volumes(now), (std::vector<long>{19661, 19661}));
  EXPECT_EQ(keys_.presses, 0);
  if (!before.empty()) run("pactl set-sink-volume " + now + " " + std::to_string(before[0]));
}

TEST(PulseServer, NoServerMeansNoEndpoint) {
  ServerAddress none("unix:/nonexistent/mirvane/pulse/native");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(open_pulse_endpoint(), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kPulseBound * 3);
}

// A server that restarts (on the same socket), or that starts after us, is found by the next
// call; nothing goes by keys while it answers.
TEST(PulseServer, ARestartedOrLateServerIsReachedByTheNextCall) {
  OwnServer server;
  ServerAddress address(server.address());
  NoKeys keys;
  VolumeService service(pulse_factory, keys);
  EXPECT_EQ(service.init_volume_readonly(33), 33u) << "no server yet";
  ASSERT_TRUE(server.start());
  server.set_own_sink("19661");  // 30 %
  EXPECT_EQ(service.get_volume(), 30u);
  ASSERT_TRUE(service.set_volume(50));
  EXPECT_EQ(server.own_sink_volumes(), (std::vector<long>{32768, 32768}));

  server.stop();
  ASSERT_TRUE(server.start());
  server.set_own_sink("19661");
  ASSERT_TRUE(service.set_volume(10));
  EXPECT_EQ(server.own_sink_volumes(), (std::vector<long>{6554, 6554}));
  EXPECT_EQ(service.get_volume(), 10u);
  EXPECT_EQ(keys.presses, 0);
}

// A stopped server holds a call for at most a bound to give up on the connection and one to try
// a new one; once it goes on, the next call reaches it again.
TEST(PulseServer, AStalledServerCostsBoundedCallsAndIsReachedOnceItGoesOn) {
  OwnServer server;
  ASSERT_TRUE(server.start());
  ServerAddress address(server.address());
  NoKeys keys;
  VolumeService service(pulse_factory, keys);
  server.set_own_sink("32768");
  ASSERT_EQ(service.init_volume_readonly(0), 50u);

  server.pause();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(service.get_volume(), 50u) << "the last known level";
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, kPulseBound);
  EXPECT_LT(took, kPulseBound * 3);
  EXPECT_FALSE(service.volume_endpoint_available());

  server.resume();
  server.set_own_sink("13107");
  EXPECT_EQ(service.get_volume(), 20u);
  ASSERT_TRUE(service.set_volume(25));
  EXPECT_EQ(server.own_sink_volumes(), (std::vector<long>{16384, 16384}));
}

// Counts volume-key presses that reach the root window: our grab takes them before anyone else.
class VolumeKeyCounter {
 public:
  VolumeKeyCounter() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    up_ = XKeysymToKeycode(display_, XF86XK_AudioRaiseVolume);
    down_ = XKeysymToKeycode(display_, XF86XK_AudioLowerVolume);
    const Window root = DefaultRootWindow(display_);
    for (KeyCode code : {up_, down_})
      if (code) XGrabKey(display_, code, AnyModifier, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
  }
  ~VolumeKeyCounter() {
    if (display_) XCloseDisplay(display_);
  }
  bool ready() const { return display_ && up_ && down_; }

  // Collects presses until `up` and `down` have arrived or the deadline passes, then a short
  // while longer so that surplus presses show.
  std::pair<int, int> count(int up, int down, std::chrono::milliseconds deadline) {
    int got_up = 0, got_down = 0;
    auto end = std::chrono::steady_clock::now() + deadline;
    bool settled = false;
    while (std::chrono::steady_clock::now() < end) {
      while (XPending(display_)) {
        XEvent ev;
        XNextEvent(display_, &ev);
        if (ev.type != KeyPress) continue;
        if (ev.xkey.keycode == up_) ++got_up;
        if (ev.xkey.keycode == down_) ++got_down;
      }
      if (!settled && got_up >= up && got_down >= down) {
        settled = true;
        XSync(display_, False);
        end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      }
      usleep(2000);
    }
    return {got_up, got_down};
  }

 private:
  Display* display_;
  KeyCode up_ = 0;
  KeyCode down_ = 0;
};

TEST(PulseServer, WithoutAServerTheVolumeKeysStepTheLevel) {
  VolumeKeyCounter counter;
  ASSERT_TRUE(counter.ready()) << "no X display or no volume keys in the keymap";
  ServerAddress none("unix:/nonexistent/mirvane/pulse/native");
  VolumeService service(pulse_factory, media_volume_keys());
  ASSERT_EQ(service.init_volume_readonly(20), 20u);
  EXPECT_FALSE(service.volume_endpoint_available());

  ASSERT_TRUE(service.set_volume(26));  // 6 % up: three presses
  EXPECT_EQ(counter.count(3, 0, std::chrono::seconds(5)), std::make_pair(3, 0));
  ASSERT_TRUE(service.set_volume(20));  // three down
  EXPECT_EQ(counter.count(0, 3, std::chrono::seconds(5)), std::make_pair(0, 3));
  EXPECT_EQ(service.volume_cached_percent(), 20u);
}

}  // namespace
}  // namespace mirvane::desktop::volume
