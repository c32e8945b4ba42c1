// The front end as the program embeds it: the table of files generated at build time from the
// Vite output (ui/dist) and the window icon made from icons/32x32.png, and the application
// context that start-up runs the shell with.
//
// Only the program (and the benchmarks that measure it) link this library: it depends on the
// front end's build, which nothing that runs without the front end should wait for.
// Static data; thread-agnostic.
#pragma once

#include "manifest/assets.h"
#include "manifest/context.h"

namespace mirvane::manifest {

// The table built from ui/dist (static).
const AssetTable& embedded_assets();

// The application context: application_manifest(), the permission set, the embedded files and
// the 32 by 32 RGBA window icon. Called once, on the context-creation thread; no failure of its
// own.
AppContext generated_context();

}  // namespace mirvane::manifest
