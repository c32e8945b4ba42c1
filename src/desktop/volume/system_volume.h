// The four volume commands as the command table calls them: one process-wide VolumeService over
// the PulseAudio endpoint, falling back on volume keys sent through the X11 input executor.
//
// Thread: one call at a time, off the main thread (the service's contract; each may wait for a
// few round trips to the sound server, each within its bound: a read and a set, and both again
// after a reconnect). Failures: kNoOutputText from `init_volume` and
// `set_volume` while the server has no output. Link: mirvane_volume.
#pragma once

#include <cstdint>

#include "desktop/volume/volume.h"

namespace mirvane::desktop::volume {

Result<std::uint32_t> init_volume();
std::uint32_t init_volume_readonly(std::uint32_t last_volume);
std::uint32_t get_volume();
Result<void> set_volume(std::uint32_t level);

// The volume keys the fallback presses: XF86AudioRaiseVolume / XF86AudioLowerVolume through the
// X11 input executor.
VolumeKeys& media_volume_keys();

// The process-wide endpoint (owned by the service, kept while its connection stands), or nullptr;
// on the volume commands' thread only (see VolumeService::endpoint_volume).
VolumeEndpoint* endpoint_volume();

}  // namespace mirvane::desktop::volume
