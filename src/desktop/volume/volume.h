// The system master volume as the dock's slider sees it: the bodies of `init_volume`,
// `init_volume_readonly`, `get_volume` and `set_volume` over a sound-server endpoint, with a
// key-step emulation (volume-up/down key presses and a level we remember ourselves) for when
// there is no endpoint.
//
// Thread: the four bodies run on the main thread, one at a time, and they alone touch the state;
// the endpoint cache has a mutex so `endpoint_volume` may be asked from elsewhere. None of the
// bodies fails: a missing endpoint, or one that does not answer in time, selects the fallback.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace mirvane::desktop::volume {

// The master-volume control of one playback device, bound to that device for its whole life.
class VolumeEndpoint {
 public:
  virtual ~VolumeEndpoint() = default;
  // The master level from 0.0 to 1.0 (the loudest channel), or nullopt when it cannot be read
  // (the device is gone, the server does not answer in time).
  virtual std::optional<float> level() = 0;
  // Sets the master level (0.0..1.0), keeping the balance between the channels. False on failure.
  virtual bool set_level(float scalar) = 0;
};

// Makes the endpoint of the device that is the default playback device now, or nullptr.
using EndpointFactory = std::function<std::unique_ptr<VolumeEndpoint>()>;

enum class VolumeKey { Up, Down };

// Sends volume-up/down key presses (down then up, no pause between presses). Whether the keys
// arrived is not reported: the fallback counts them as made.
class VolumeKeys {
 public:
  virtual ~VolumeKeys() = default;
  virtual void press(VolumeKey key, int times) = 0;
};

// The level in whole percent: scalar × 100 rounded with halves away from zero, saturated to
// 0..UINT32_MAX (negative and NaN give 0).
std::uint32_t percent_from_scalar(float scalar);

// Key presses the emulation sends at most for one change. 100 presses of 2 % already sweep the
// whole range twice, so more (possible only after a stored last volume far above 100) would only
// freeze the main thread.
inline constexpr int kMaxStepPresses = 100;

// One remembered volume: the endpoint cache, the flag, the cached percent and the remainder of
// the key steps in 1/50 percent (100 units are one press of 2 %).
class VolumeService {
 public:
  VolumeService(EndpointFactory factory, VolumeKeys& keys);

  // The cached endpoint, made on first need and kept (it stays bound to the device that was the
  // default then); nullptr when making it fails, and the next call tries again. The service owns
  // the endpoint.
  VolumeEndpoint* endpoint_volume();

  std::uint32_t init_volume();
  std::uint32_t init_volume_readonly(std::uint32_t last_volume);
  std::uint32_t get_volume();
  void set_volume(std::uint32_t level);

  bool volume_endpoint_available() const { return volume_endpoint_available_; }
  std::uint32_t volume_cached_percent() const { return volume_cached_percent_; }
  std::int32_t volume_step_remainder() const { return volume_step_remainder_.load(); }

 private:
  std::optional<std::uint32_t> read_percent();

  EndpointFactory factory_;
  VolumeKeys& keys_;
  std::mutex cache_mutex_;
  std::unique_ptr<VolumeEndpoint> endpoint_volume_cache_;
  bool volume_endpoint_available_ = false;
  std::uint32_t volume_cached_percent_ = 0;
  std::atomic<std::int32_t> volume_step_remainder_{0};
};

}  // namespace mirvane::desktop::volume
