// Runs inside the desktop session: a private PulseAudio with null sinks, and an X server whose
// volume keys a root grab counts.
#include "desktop/volume/pulse/pulse_endpoint.h"

#include <gtest/gtest.h>
#include <unistd.h>
// After gtest: Xlib defines None and Bool as macros.
#include <X11/XF86keysym.h>
#include <X11/Xlib.h>

#include <array>
#include <chrono>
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

std::unique_ptr<VolumeEndpoint> pulse_factory() { return open_default_sink_endpoint(); }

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
  EXPECT_EQ(service.init_volume(), 13u) << "8192 / 65536 = 0.125 reads as 13";
  EXPECT_TRUE(service.volume_endpoint_available());

  run("pactl set-sink-volume " + sink_ + " 26214 26214");
  service.set_volume(40);
  EXPECT_EQ(channel_volumes(sink_), (std::vector<long>{26214, 26214}));

  run("pactl set-sink-volume " + sink_ + " 32768 16384");
  service.set_volume(40);
  EXPECT_EQ(channel_volumes(sink_), (std::vector<long>{26214, 13107}));

  // Above the normal volume reads as 100.
  run("pactl set-sink-volume " + sink_ + " 98304");
  EXPECT_EQ(service.get_volume(), 100u);
  EXPECT_EQ(keys_.presses, 0);
}

TEST_F(PulseSink, StaysOnTheFirstSinkWhenTheDefaultChanges) {
  VolumeService service(pulse_factory, keys_);
  (void)service.init_volume_readonly(0);
  ASSERT_TRUE(service.volume_endpoint_available());

  const std::string other = sink_ + "_other";
  const std::string module = load_sink(other);
  ASSERT_FALSE(module.empty());
  extra_modules_.push_back(module);
  run("pactl set-sink-volume " + other + " 65536");
  run("pactl set-default-sink " + other);

  service.set_volume(40);
  EXPECT_EQ(channel_volumes(sink_), (std::vector<long>{26214, 26214}));
  EXPECT_EQ(channel_volumes(other), (std::vector<long>{65536, 65536}));
}

TEST(PulseServer, NoServerMeansNoEndpoint) {
  const std::string saved = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
  setenv("PULSE_SERVER", "unix:/nonexistent/mirvane/pulse/native", 1);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(open_default_sink_endpoint(), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kPulseBound * 3);
  if (saved.empty()) unsetenv("PULSE_SERVER"); else setenv("PULSE_SERVER", saved.c_str(), 1);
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

TEST_F(PulseSink, UnloadedSinkFallsBackOnVolumeKeys) {
  VolumeKeyCounter counter;
  ASSERT_TRUE(counter.ready()) << "no X display or no volume keys in the keymap";

  VolumeService service(pulse_factory, media_volume_keys());
  run("pactl set-sink-volume " + sink_ + " 13107");  // 20 %
  ASSERT_EQ(service.init_volume(), 20u);

  run("pactl unload-module " + module_);
  module_.clear();
  EXPECT_EQ(service.get_volume(), 20u) << "the cached level answers";
  EXPECT_TRUE(service.volume_endpoint_available());

  service.set_volume(26);  // 6 % up: three presses
  EXPECT_EQ(counter.count(3, 0, std::chrono::seconds(5)), std::make_pair(3, 0));
  service.set_volume(20);  // three down
  EXPECT_EQ(counter.count(0, 3, std::chrono::seconds(5)), std::make_pair(0, 3));
  EXPECT_EQ(service.volume_cached_percent(), 20u);
}

}  // namespace
}  // namespace mirvane::desktop::volume
