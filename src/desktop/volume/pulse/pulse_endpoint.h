// The PulseAudio executor of the volume seam: the master volume of one sink through libpulse,
// which also speaks to PipeWire's PulseAudio server.
//
// Implements: the endpoint is the sink that is the server's default when it is opened; it stays
// bound to that sink (by its index, which the server never hands out again) when the default
// changes, and reads fail once the sink is gone. The level read is the loudest channel over the
// normal volume, clamped to 1.0; a level set scales every channel so the balance is kept.
// Cannot: there is no system-wide "default endpoint" object as such on a Linux desktop without a
// sound server; with no server (or none answering in time) there is simply no endpoint. No
// server is ever started for us (no autospawn).
//
// Threads: each endpoint runs its own libpulse threaded main loop; the calling thread waits for
// every answer at most `bound` and a server that does not answer in time counts as a failure.
// Link: mirvane_volume_pulse.
#pragma once

#include <chrono>
#include <memory>

#include "desktop/volume/volume.h"

namespace mirvane::desktop::volume {

inline constexpr std::chrono::milliseconds kPulseBound{1000};

// Connects to the server named by the environment (PULSE_SERVER, or the user's runtime socket),
// finds the default sink and returns its endpoint; nullptr when any step fails or runs out of
// time. The caller owns the endpoint.
std::unique_ptr<VolumeEndpoint> open_default_sink_endpoint(
    std::chrono::milliseconds bound = kPulseBound);

}  // namespace mirvane::desktop::volume
