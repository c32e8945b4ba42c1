// The PulseAudio executor of the volume seam: the master volume of one sink through libpulse,
// which also speaks to PipeWire's PulseAudio server.
//
// Implements: the endpoint is one connection to the server; every read and set asks the server
// for its default sink at that moment (by the name "@DEFAULT_SINK@"), so a new default is
// followed at once, and a server without sinks fails the call on a standing connection. The
// level read is the loudest channel over the normal volume, clamped to 1.0; a level set scales
// every channel of the sink just read so the balance is kept. The connection counts as gone once
// the server closed it (a restart, on the same socket too) or an answer did not come in time.
// Cannot: there is no system-wide "default endpoint" object as such on a Linux desktop without a
// sound server; with no server (or none answering in time) there is simply no endpoint. No
// server is ever started for us (no autospawn).
//
// Threads: each endpoint runs its own libpulse threaded main loop; the calling thread waits for
// every answer at most `bound`. Calls on one endpoint come from one thread at a time.
// Link: mirvane_volume_pulse.
#pragma once

#include <chrono>
#include <memory>

#include "desktop/volume/volume.h"

namespace mirvane::desktop::volume {

inline constexpr std::chrono::milliseconds kPulseBound{1000};

// Connects to the server named by the environment (PULSE_SERVER, or the user's runtime socket)
// and returns its endpoint; nullptr when the connection fails or is not ready within `bound`.
// The caller owns the endpoint.
std::unique_ptr<VolumeEndpoint> open_pulse_endpoint(std::chrono::milliseconds bound = kPulseBound);

}  // namespace mirvane::desktop::volume
