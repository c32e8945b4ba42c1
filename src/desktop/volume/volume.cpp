#include "desktop/volume/volume.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirvane::desktop::volume {

std::uint32_t percent_from_scalar(float scalar) {
  const float r = std::roundf(scalar * 100.0f);
  if (!(r > 0.0f)) return 0;  // negative, zero and NaN
  if (r >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

VolumeService::VolumeService(EndpointFactory factory, VolumeKeys& keys)
    : factory_(std::move(factory)), keys_(keys) {}

VolumeEndpoint* VolumeService::endpoint_volume() {
  {
    std::lock_guard lock(cache_mutex_);
    if (endpoint_volume_cache_) return endpoint_volume_cache_.get();
  }
  // Made outside the lock: connecting may take up to the factory's bound.
  std::unique_ptr<VolumeEndpoint> made = factory_ ? factory_() : nullptr;
  if (!made) return nullptr;
  std::lock_guard lock(cache_mutex_);
  endpoint_volume_cache_ = std::move(made);
  return endpoint_volume_cache_.get();
}

std::optional<std::uint32_t> VolumeService::read_percent() {
  VolumeEndpoint* endpoint = endpoint_volume();
  if (!endpoint) return std::nullopt;
  const std::optional<float> level = endpoint->level();
  if (!level) return std::nullopt;
  return percent_from_scalar(*level);
}

std::uint32_t VolumeService::init_volume() {
  if (const auto percent = read_percent()) {
    volume_cached_percent_ = *percent;
    volume_endpoint_available_ = true;
    return *percent;
  }
  // Without a readable level, drive the volume to a known point: all the way down, then two
  // steps up. The level is then taken as 5 % (what the slider has always shown after this).
  volume_endpoint_available_ = false;
  keys_.press(VolumeKey::Down, 100);
  keys_.press(VolumeKey::Up, 2);
  volume_cached_percent_ = 5;
  volume_step_remainder_.store(0);
  return 5;
}

std::uint32_t VolumeService::init_volume_readonly(std::uint32_t last_volume) {
  if (const auto percent = read_percent()) {
    volume_cached_percent_ = *percent;
    volume_endpoint_available_ = true;
    return *percent;
  }
  volume_endpoint_available_ = false;
  volume_cached_percent_ = last_volume;
  volume_step_remainder_.store(0);
  return last_volume;
}

std::uint32_t VolumeService::get_volume() {
  if (volume_endpoint_available_) {
    if (const auto percent = read_percent()) {
      volume_cached_percent_ = *percent;
      return *percent;
    }
  }
  return volume_cached_percent_;
}

void VolumeService::set_volume(std::uint32_t level) {
  const std::uint32_t target = std::min<std::uint32_t>(level, 100);
  if (volume_endpoint_available_) {
    VolumeEndpoint* endpoint = endpoint_volume();
    if (endpoint && endpoint->set_level(static_cast<float>(target) / 100.0f)) {
      volume_cached_percent_ = target;
      return;
    }
  }
  // Keys, also when the endpoint failed only for this call (the flag stays as it was).
  if (level == 0) {
    keys_.press(VolumeKey::Down, 100);
    volume_cached_percent_ = 0;
    volume_step_remainder_.store(0);
    return;
  }
  if (target == volume_cached_percent_) return;

  // 64-bit so that a cached level far above 100 (a stored last volume is taken as it comes)
  // cannot overflow; within the usual range the figures are those of 32-bit arithmetic.
  const std::int64_t delta =
      (static_cast<std::int64_t>(target) - static_cast<std::int64_t>(volume_cached_percent_)) * 50;
  const std::int64_t carry = volume_step_remainder_.load() + delta;
  const std::int64_t steps = carry / 100;  // truncated toward zero
  if (steps > 0) {
    keys_.press(VolumeKey::Up, static_cast<int>(std::min<std::int64_t>(steps, kMaxStepPresses)));
  } else if (steps < 0) {
    keys_.press(VolumeKey::Down,
                static_cast<int>(std::min<std::int64_t>(-steps, kMaxStepPresses)));
  }
  // Below one press the sum is kept whole, which is the same as the truncated remainder.
  volume_step_remainder_.store(static_cast<std::int32_t>(carry - steps * 100));
  volume_cached_percent_ = target;
}

}  // namespace mirvane::desktop::volume
