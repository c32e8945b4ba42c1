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

void VolumeService::drop_endpoint(VolumeEndpoint* dead) {
  std::lock_guard lock(cache_mutex_);
  if (endpoint_volume_cache_.get() == dead) endpoint_volume_cache_.reset();
}

VolumeService::Reached VolumeService::reach(const std::function<bool(VolumeEndpoint&)>& act) {
  for (int attempt = 0;; ++attempt) {
    bool fresh;
    {
      std::lock_guard lock(cache_mutex_);
      fresh = !endpoint_volume_cache_;
    }
    VolumeEndpoint* endpoint = endpoint_volume();
    if (!endpoint) return Reached::no_server;
    if (act(*endpoint)) return Reached::output;
    if (endpoint->connected()) return Reached::no_output;
    drop_endpoint(endpoint);
    // A connection made for this very call that dies at once is no server to speak of; an old
    // one that died (the server restarted) gets one fresh try.
    if (fresh || attempt > 0) return Reached::no_server;
  }
}

VolumeService::Reached VolumeService::refresh() {
  std::uint32_t percent = 0;
  const Reached reached = reach([&](VolumeEndpoint& endpoint) {
    const std::optional<float> level = endpoint.level();
    if (level) percent = percent_from_scalar(*level);
    return level.has_value();
  });
  volume_endpoint_available_ = reached == Reached::output;
  if (volume_endpoint_available_) volume_cached_percent_ = percent;
  return reached;
}

Result<std::uint32_t> VolumeService::init_volume() {
  initialised_ = true;
  switch (refresh()) {
    case Reached::output: return volume_cached_percent_;
    // Nothing to calibrate: a server is there and would take no key step either.
    case Reached::no_output: return make_error(std::string(kNoOutputText));
    case Reached::no_server: break;
  }
  // Without a server, drive the volume to a known point: all the way down, then two steps up.
  // The level is then taken as 5 % (what the slider has always shown after this).
  keys_.press(VolumeKey::Down, 100);
  keys_.press(VolumeKey::Up, 2);
  volume_cached_percent_ = 5;
  volume_step_remainder_.store(0);
  return 5u;
}

std::uint32_t VolumeService::init_volume_readonly(std::uint32_t last_volume) {
  initialised_ = true;
  if (refresh() == Reached::output) return volume_cached_percent_;
  volume_cached_percent_ = last_volume;
  volume_step_remainder_.store(0);
  return last_volume;
}

std::uint32_t VolumeService::get_volume() {
  if (initialised_) (void)refresh();
  return volume_cached_percent_;
}

Result<void> VolumeService::set_volume(std::uint32_t level) {
  const std::uint32_t target = std::min<std::uint32_t>(level, 100);
  if (initialised_) {
    const Reached reached = reach([&](VolumeEndpoint& endpoint) {
      return endpoint.set_level(static_cast<float>(target) / 100.0f);
    });
    if (reached == Reached::output) {
      volume_cached_percent_ = target;
      volume_endpoint_available_ = true;
      return {};
    }
    volume_endpoint_available_ = false;
    // The level reached no output, and the keys would reach none either: the cache keeps the
    // last level that was.
    if (reached == Reached::no_output) return make_error(std::string(kNoOutputText));
  }
  // No server to ask: keys.
  if (level == 0) {
    keys_.press(VolumeKey::Down, 100);
    volume_cached_percent_ = 0;
    volume_step_remainder_.store(0);
    return {};
  }
  if (target == volume_cached_percent_) return {};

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
  return {};
}

}  // namespace mirvane::desktop::volume
