// The magnifier and colour picker of the program: the bodies of the commands `lupa_start` and
// `lupa_stop`, over the process-wide session values and the X11 executor.
//
// Threads: both run on task threads (never the main one) and may overlap; each session then
// runs on a thread of its own named "lupa", which talks to X on its own connection and sends
// its events through the application handle (marshalled to the main thread in order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "desktop/lupa/session.h"
#include "shell/app.h"

namespace mirvane::desktop::lupa {

// Opens a magnifier session over the whole screen except the caller's window (x, y, w, h in
// screen pixels), closing the one that is open. `once`: close after the first pick. `target`:
// the window label that gets "lupa-state" and "lupa-capture" (absent or empty: "recolector");
// the caller's own label, whose window the left-out part then follows while the session runs.
// Returns before the windows exist. Error: "lupa: no se pudo crear el hilo: " and the cause.
Result<void> lupa_start(shell::AppPtr app, std::int32_t x, std::int32_t y, std::int32_t w,
                        std::int32_t h, bool once, std::optional<std::string> target);

// Closes the open session, if any, without an event. Never fails.
void lupa_stop();

// The program's process-wide magnifier values (created on first use, never destroyed).
LupaShared& lupa_shared();

}  // namespace mirvane::desktop::lupa
