#include "desktop/volume/volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace mirvane::desktop::volume {
namespace {

// A sound server the test turns up, down, restarts (its old connections die), stalls or leaves
// without an output; endpoints are connections to it.
struct FakeServer {
  bool up = true;
  bool stalled = false;       // answers nothing: calls run out of time, connecting too
  int generation = 0;         // a restart makes a new one
  std::optional<float> level = 0.5f;  // nullopt: no output
  int connections = 0;
  std::vector<float> sets;
};

struct FakeEndpoint final : VolumeEndpoint {
  FakeServer& server;
  int generation;
  bool timed_out = false;
  FakeEndpoint(FakeServer& s) : server(s), generation(s.generation) {}
  bool standing() const { return server.up && generation == server.generation && !timed_out; }
  bool answers() {
    if (server.stalled) timed_out = true;
    return standing();
  }
  std::optional<float> level() override { return answers() ? server.level : std::nullopt; }
  bool set_level(float scalar) override {
    if (!answers() || !server.level) return false;
    server.sets.push_back(scalar);
    server.level = scalar;
    return true;
  }
  bool connected() override { return standing(); }
};

struct RecordingKeys final : VolumeKeys {
  int up = 0;
  int down = 0;
  std::string order;  // "D100 U2" and so on
  void press(VolumeKey key, int times) override {
    (key == VolumeKey::Up ? up : down) += times;
    if (!order.empty()) order += ' ';
    order += (key == VolumeKey::Up ? "U" : "D") + std::to_string(times);
  }
};

struct Fixture {
  FakeServer server;
  RecordingKeys keys;
  VolumeService service{[this]() -> std::unique_ptr<VolumeEndpoint> {
                          if (!server.up || server.stalled) return nullptr;
                          ++server.connections;
                          return std::make_unique<FakeEndpoint>(server);
                        },
                        keys};
};

TEST(VolumePercent, RoundsHalvesAwayFromZeroAndSaturates) {
  struct Case {
    float scalar;
    std::uint32_t percent;
  } cases[] = {
      {0.125f, 13}, {0.124f, 12}, {0.0f, 0},   {1.0f, 100},
      {0.005f, 1},  {-0.5f, 0},   {1e30f, std::numeric_limits<std::uint32_t>::max()},
      {std::nanf(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_from_scalar(c.scalar), c.percent) << c.scalar;
}

TEST(VolumeFlags, NothingIsAskedBeforeAnInitAndTheFlagTellsWhetherAnOutputAnswered) {
  Fixture f;
  EXPECT_EQ(f.service.get_volume(), 0u) << "no server is asked before an init";
  EXPECT_EQ(f.server.connections, 0);

  f.server.level = 0.42f;
  EXPECT_EQ(f.service.init_volume().value(), 42u);
  EXPECT_TRUE(f.service.volume_endpoint_available());
  f.server.level = 0.43f;
  EXPECT_EQ(f.service.get_volume(), 43u);

  // No output: the last level that was, and the flag down until one answers again.
  f.server.level = std::nullopt;
  EXPECT_EQ(f.service.get_volume(), 43u);
  EXPECT_FALSE(f.service.volume_endpoint_available());
  EXPECT_EQ(f.service.init_volume_readonly(250), 250u) << "taken as it comes, above 100 too";
  EXPECT_EQ(f.service.volume_cached_percent(), 250u);
  f.server.level = 0.9f;
  EXPECT_EQ(f.service.get_volume(), 90u) << "an output that appears is read";
  EXPECT_TRUE(f.service.volume_endpoint_available());
  EXPECT_EQ(f.keys.order, "") << "a server was there all along: no key is pressed";
  EXPECT_EQ(f.server.connections, 1) << "a standing connection is kept";
}

TEST(VolumeFlags, InitVolumeWithoutServerDrivesToFivePercent) {
  Fixture f;
  f.server.up = false;
  ASSERT_TRUE(f.service.set_volume(1));  // before any init: keys, half a step left behind
  ASSERT_NE(f.service.volume_step_remainder(), 0);
  f.keys = {};
  EXPECT_EQ(f.service.init_volume().value(), 5u);
  EXPECT_EQ(f.keys.order, "D100 U2");
  EXPECT_EQ(f.service.volume_cached_percent(), 5u);
  EXPECT_EQ(f.service.volume_step_remainder(), 0);
  EXPECT_FALSE(f.service.volume_endpoint_available());
}

// The server's life while the program runs: each row changes the server, then makes one call,
// and says what the call answers, what reached the output and how many connections exist by then.
TEST(VolumeServer, RestartsLateStartsStallsAndALostOutputAreMetByTheNextCall) {
  struct Step {
    const char* what;
    std::function<void(FakeServer&)> change;
    std::function<std::string(VolumeService&)> call;
    std::string answer;
    std::string keys;
    int connections;
    std::vector<float> sets;  // what the server took, in all
  };
  auto get = [](VolumeService& s) { return std::to_string(s.get_volume()); };
  auto set = [](std::uint32_t level) {
    return [level](VolumeService& s) {
      const Result<void> r = s.set_volume(level);
      return r ? std::string("set") : r.error();
    };
  };
  auto same = [](FakeServer&) {};
  const Step steps[] = {
      {"started before the server", [](FakeServer& s) { s.up = false; },
       [](VolumeService& s) { return std::to_string(s.init_volume_readonly(30)); }, "30", "", 0, {}},
      {"no server yet: keys", same, set(34), "set", "U2", 0, {}},
      {"the server starts", [](FakeServer& s) { s.up = true; s.level = 0.6f; }, get, "60", "", 1, {}},
      {"then sets reach it", same, set(25), "set", "", 1, {0.25f}},
      {"it restarts on the same socket", [](FakeServer& s) { ++s.generation; s.level = 0.3f; },
       set(50), "set", "", 2, {0.25f, 0.5f}},
      {"and again, seen by a read", [](FakeServer& s) { ++s.generation; s.level = 0.7f; }, get,
       "70", "", 3, {0.25f, 0.5f}},
      {"its only output goes", [](FakeServer& s) { s.level = std::nullopt; }, set(10),
       std::string(kNoOutputText), "", 3, {0.25f, 0.5f}},
      {"a read keeps the last level", same, get, "70", "", 3, {0.25f, 0.5f}},
      {"a new output comes", [](FakeServer& s) { s.level = 0.2f; }, set(15), "set", "", 3,
       {0.25f, 0.5f, 0.15f}},
      {"it stalls", [](FakeServer& s) { s.stalled = true; }, set(40), "set", "U12", 3,
       {0.25f, 0.5f, 0.15f}},
      {"it answers again", [](FakeServer& s) { s.stalled = false; }, get, "15", "", 4,
       {0.25f, 0.5f, 0.15f}},
      {"it stops: keys, with the half step left from before", [](FakeServer& s) { s.up = false; },
       set(16), "set", "U1", 4,
       {0.25f, 0.5f, 0.15f}},
  };
  Fixture f;
  for (const auto& step : steps) {
    step.change(f.server);
    f.keys.order.clear();
    EXPECT_EQ(step.call(f.service), step.answer) << step.what;
    EXPECT_EQ(f.keys.order, step.keys) << step.what;
    EXPECT_EQ(f.server.connections, step.connections) << step.what;
    EXPECT_EQ(f.server.sets, step.sets) << step.what;
  }
}

TEST(VolumeServer, WithoutAnOutputNothingIsCalibratedOrSet) {
  Fixture f;
  f.server.level = std::nullopt;
  const Result<std::uint32_t> calibrated = f.service.init_volume();
  ASSERT_FALSE(calibrated);
  EXPECT_EQ(calibrated.error(), kNoOutputText);
  EXPECT_EQ(f.service.init_volume_readonly(44), 44u);
  const Result<void> set = f.service.set_volume(0);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error(), kNoOutputText);
  EXPECT_EQ(f.keys.order, "");
  EXPECT_EQ(f.service.volume_cached_percent(), 44u);
}

TEST(VolumeSet, ReachesTheOutputWhileThereIsOne) {
  Fixture f;
  ASSERT_EQ(f.service.init_volume().value(), 50u);
  for (std::uint32_t level : {40u, 250u, 0u}) ASSERT_TRUE(f.service.set_volume(level));  // 250: 100
  EXPECT_EQ(f.server.sets, (std::vector<float>{0.4f, 1.0f, 0.0f}));
  EXPECT_EQ(f.keys.order, "");
  EXPECT_EQ(f.service.volume_cached_percent(), 0u);
}

// The key fallback, step by step: each row is one set_volume and what it must leave behind.
TEST(VolumeSet, KeyFallbackCarriesTheRemainder) {
  struct Step {
    std::uint32_t level;
    const char* presses;
    std::int32_t remainder;
    std::uint32_t cached;
  };
  const Step sequence[] = {
      {12, "U3", 50, 12},  {13, "U1", 0, 13},     {10, "D1", -50, 10}, {11, "", 0, 11},
      {11, "", 0, 11},     {0, "D100", 0, 0},     {1, "", 50, 1},      {1, "", 50, 1},
      {250, "U50", 0, 100}, {99, "", -50, 99},
  };
  Fixture f;
  f.server.up = false;
  ASSERT_EQ(f.service.init_volume().value(), 5u);
  for (const auto& s : sequence) {
    f.keys.order.clear();
    ASSERT_TRUE(f.service.set_volume(s.level));
    EXPECT_EQ(f.keys.order, s.presses) << "set_volume(" << s.level << ")";
    EXPECT_EQ(f.service.volume_step_remainder(), s.remainder) << "set_volume(" << s.level << ")";
    EXPECT_EQ(f.service.volume_cached_percent(), s.cached) << "set_volume(" << s.level << ")";
  }
}

TEST(VolumeSet, HugeStoredLevelNeitherOverflowsNorFloodsKeys) {
  Fixture f;
  f.server.up = false;
  ASSERT_EQ(f.service.init_volume_readonly(4'000'000'000u), 4'000'000'000u);
  ASSERT_TRUE(f.service.set_volume(50));
  EXPECT_EQ(f.keys.order, "D100");
  EXPECT_EQ(f.service.volume_step_remainder(), 0);
  EXPECT_EQ(f.service.volume_cached_percent(), 50u);
}

}  // namespace
}  // namespace mirvane::desktop::volume
