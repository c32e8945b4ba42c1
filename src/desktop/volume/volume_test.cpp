#include "desktop/volume/volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace mirvane::desktop::volume {
namespace {

struct FakeEndpoint final : VolumeEndpoint {
  std::optional<float>* level_value;
  bool* set_ok;
  std::vector<float>* sets;
  std::optional<float> level() override { return *level_value; }
  bool set_level(float scalar) override {
    sets->push_back(scalar);
    return *set_ok;
  }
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

// A service whose endpoint can be present or absent and readable or not, call by call.
struct Fixture {
  bool endpoint_exists = true;
  int endpoints_made = 0;
  std::optional<float> level = 0.5f;
  bool set_ok = true;
  std::vector<float> sets;
  RecordingKeys keys;
  VolumeService service{[this]() -> std::unique_ptr<VolumeEndpoint> {
                          if (!endpoint_exists) return nullptr;
                          ++endpoints_made;
                          auto e = std::make_unique<FakeEndpoint>();
                          e->level_value = &level;
                          e->set_ok = &set_ok;
                          e->sets = &sets;
                          return e;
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

TEST(VolumeFlags, InitialisingCommandsSetAndClearTheFlag) {
  Fixture f;
  EXPECT_EQ(f.service.get_volume(), 0u) << "no endpoint is asked for before an init";
  EXPECT_EQ(f.endpoints_made, 0);

  f.level = 0.42f;
  EXPECT_EQ(f.service.init_volume(), 42u);
  EXPECT_TRUE(f.service.volume_endpoint_available());
  f.level = 0.43f;
  EXPECT_EQ(f.service.get_volume(), 43u);

  // A failed read in get_volume answers the cache and leaves the flag alone.
  f.level = std::nullopt;
  EXPECT_EQ(f.service.get_volume(), 43u);
  EXPECT_TRUE(f.service.volume_endpoint_available());

  // A failed initialising read clears it; from then on only the cache answers.
  EXPECT_EQ(f.service.init_volume_readonly(250), 250u) << "taken as it comes, above 100 too";
  EXPECT_FALSE(f.service.volume_endpoint_available());
  EXPECT_EQ(f.service.volume_cached_percent(), 250u);
  f.level = 0.9f;
  EXPECT_EQ(f.service.get_volume(), 250u);
  EXPECT_EQ(f.keys.order, "") << "init_volume_readonly never presses keys";

  EXPECT_EQ(f.service.init_volume_readonly(7), 90u);
  EXPECT_TRUE(f.service.volume_endpoint_available());
  EXPECT_EQ(f.endpoints_made, 1) << "the endpoint is made once and kept";
}

TEST(VolumeFlags, InitVolumeWithoutEndpointDrivesToFivePercent) {
  Fixture f;
  f.endpoint_exists = false;
  f.service.set_volume(1);  // half a step: leaves a remainder behind
  ASSERT_NE(f.service.volume_step_remainder(), 0);
  f.keys = {};
  EXPECT_EQ(f.service.init_volume(), 5u);
  EXPECT_EQ(f.keys.order, "D100 U2");
  EXPECT_EQ(f.service.volume_cached_percent(), 5u);
  EXPECT_EQ(f.service.volume_step_remainder(), 0);
  EXPECT_FALSE(f.service.volume_endpoint_available());
}

TEST(VolumeFlags, FailedEndpointCreationIsRetriedOnTheNextCall) {
  Fixture f;
  f.endpoint_exists = false;
  EXPECT_EQ(f.service.init_volume_readonly(20), 20u);
  f.endpoint_exists = true;
  f.level = 0.6f;
  EXPECT_EQ(f.service.init_volume_readonly(20), 60u);
  EXPECT_EQ(f.endpoints_made, 1);
}

TEST(VolumeSet, UsesTheEndpointWhileAvailable) {
  Fixture f;
  ASSERT_EQ(f.service.init_volume(), 50u);
  f.service.set_volume(40);
  f.service.set_volume(250);  // acts as 100
  f.service.set_volume(0);
  EXPECT_EQ(f.sets, (std::vector<float>{0.4f, 1.0f, 0.0f}));
  EXPECT_EQ(f.keys.order, "");
  EXPECT_EQ(f.service.volume_cached_percent(), 0u);

  // An endpoint that fails for one call: keys for that call, the flag stays.
  f.set_ok = false;
  f.service.set_volume(4);
  EXPECT_EQ(f.keys.order, "U2");
  EXPECT_TRUE(f.service.volume_endpoint_available());
  EXPECT_EQ(f.service.volume_cached_percent(), 4u);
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
  f.endpoint_exists = false;
  ASSERT_EQ(f.service.init_volume(), 5u);
  for (const auto& s : sequence) {
    f.keys.order.clear();
    f.service.set_volume(s.level);
    EXPECT_EQ(f.keys.order, s.presses) << "set_volume(" << s.level << ")";
    EXPECT_EQ(f.service.volume_step_remainder(), s.remainder) << "set_volume(" << s.level << ")";
    EXPECT_EQ(f.service.volume_cached_percent(), s.cached) << "set_volume(" << s.level << ")";
  }
}

TEST(VolumeSet, HugeStoredLevelNeitherOverflowsNorFloodsKeys) {
  Fixture f;
  f.endpoint_exists = false;
  ASSERT_EQ(f.service.init_volume_readonly(4'000'000'000u), 4'000'000'000u);
  f.service.set_volume(50);
  EXPECT_EQ(f.keys.order, "D100");
  EXPECT_EQ(f.service.volume_step_remainder(), 0);
  EXPECT_EQ(f.service.volume_cached_percent(), 50u);
}

}  // namespace
}  // namespace mirvane::desktop::volume
