// The four volume commands as the command table calls them: one process-wide VolumeService over
// the PulseAudio endpoint, falling back on volume keys sent through the X11 input executor.
//
// Thread: the main thread, one call at a time (the service's contract). None of them fails.
// Link: mirvane_volume.
#pragma once

#include <cstdint>

#include "desktop/volume/volume.h"

namespace mirvane::desktop::volume {

std::uint32_t init_volume();
std::uint32_t init_volume_readonly(std::uint32_t last_volume);
std::uint32_t get_volume();
void set_volume(std::uint32_t level);

// The volume keys the fallback presses: XF86AudioRaiseVolume / XF86AudioLowerVolume through the
// X11 input executor.
VolumeKeys& media_volume_keys();

// The process-wide endpoint (owned by the service, kept for the process's life), or nullptr.
VolumeEndpoint* endpoint_volume();

}  // namespace mirvane::desktop::volume
