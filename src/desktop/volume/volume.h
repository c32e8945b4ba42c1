// The system master volume as the dock's slider sees it: the bodies of `init_volume`,
// `init_volume_readonly`, `get_volume` and `set_volume` over a sound-server endpoint, with a
// key-step emulation (volume-up/down key presses and a level we remember ourselves) for a desktop
// where no sound server can be reached.
//
// What the level is: the level of the output that is the sound server's default at the moment
// of each call, so a new default (headphones plugged in) is followed at once. A connection that
// died (the server restarted, or stopped answering in time) is dropped and made again within the
// same call, so a server that is back, or that started after us, is found before any fallback.
// A level that reached no output is never answered as set.
//
// Thread: the four bodies run one at a time, on one thread at a time (the command table runs
// them in order off the main thread, since each may wait for the server), and they alone touch
// the state. The endpoint cache has a mutex, but an endpoint it hands out lives only until a
// call finds its connection dead: ask for it on the bodies' thread.
// Failures: a server with no output answers `set_volume` (and a first calibration) with
// kNoOutputText; every other failure selects the fallback.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "common/result.h"

namespace mirvane::desktop::volume {

// The master-volume control of a sound server's default output: each call acts on whatever
// output is the default when it is made.
class VolumeEndpoint {
 public:
  virtual ~VolumeEndpoint() = default;
  // The default output's level from 0.0 to 1.0 (its loudest channel), or nullopt when there is
  // no default output or the server did not answer in time.
  virtual std::optional<float> level() = 0;
  // Sets the default output's level (0.0..1.0), keeping the balance between the channels.
  // False on failure.
  virtual bool set_level(float scalar) = 0;
  // Whether the connection to the server still stands. False once the server closed it or let
  // a call run out of time: the endpoint is then of no further use. A failure on a standing
  // connection means the server has no output to give.
  virtual bool connected() = 0;
};

// Connects to the sound server and makes its endpoint, or nullptr when no server can be reached.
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
// hold the volume's thread.
inline constexpr int kMaxStepPresses = 100;

// The answer of a set (or a first calibration) while a sound server answers but has no output.
inline constexpr std::string_view kNoOutputText = "no sound output";

// One remembered volume: the endpoint cache, the flag, the cached percent and the remainder of
// the key steps in 1/50 percent (100 units are one press of 2 %).
class VolumeService {
 public:
  VolumeService(EndpointFactory factory, VolumeKeys& keys);

  // The cached endpoint, made on first need and kept while its connection stands; nullptr when
  // no server can be reached, and the next call tries again. The service owns the endpoint and
  // drops it, within a later call, once its connection is found dead.
  VolumeEndpoint* endpoint_volume();

  // Error: kNoOutputText. Without a server: the volume keys drive the level to 5 % (answered).
  Result<std::uint32_t> init_volume();
  // Without a level to read, answers `last_volume` as it comes.
  std::uint32_t init_volume_readonly(std::uint32_t last_volume);
  // Without a level to read (or before any initialising call), the last known level.
  std::uint32_t get_volume();
  // Error: kNoOutputText, and nothing changes. Without a server the level goes by keys.
  Result<void> set_volume(std::uint32_t level);

  // True while the last call that asked the server reached an output.
  bool volume_endpoint_available() const { return volume_endpoint_available_; }
  std::uint32_t volume_cached_percent() const { return volume_cached_percent_; }
  std::int32_t volume_step_remainder() const { return volume_step_remainder_.load(); }

 private:
  enum class Reached { output, no_output, no_server };
  // Runs `act` on the endpoint; when its connection turns out dead, drops it and runs `act`
  // once more on a fresh one.
  Reached reach(const std::function<bool(VolumeEndpoint&)>& act);
  // Reads the output's level into the cache; the flag then says whether an output answered.
  Reached refresh();
  void drop_endpoint(VolumeEndpoint* dead);

  EndpointFactory factory_;
  VolumeKeys& keys_;
  std::mutex cache_mutex_;
  std::unique_ptr<VolumeEndpoint> endpoint_volume_cache_;
  // Whether an initialising call has run: before that, get and set touch no server.
  bool initialised_ = false;
  bool volume_endpoint_available_ = false;
  std::uint32_t volume_cached_percent_ = 0;
  std::atomic<std::int32_t> volume_step_remainder_{0};
};

}  // namespace mirvane::desktop::volume
