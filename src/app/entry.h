// The one door between the launcher (src/launcher, the `mirvane` executable, linked with GTK
// only) and the application module (libmirvane-app.so: the shell, the web engine, the commands).
// The launcher may have put the dock's window on screen with its start-up frame before loading
// the module; it hands both over here and the shell carries on with them, and with the claim on
// the application-data folder that makes it the one program running with it.
//
// Main thread. mirvane_run answers the process's exit code, as mirvane::app::run does.
#pragma once

#include "records/app_config.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _cairo_surface cairo_surface_t;

namespace mirvane::app {
// The window that keeps a start-up frame, and the settings document whose digest it carries.
inline constexpr const char* kFrameWindow = "main";
inline constexpr const char* kSettingsFile = records::kSettingsFile;
// The module's file name, and the entry point's symbol.
inline constexpr const char* kModuleFile = "libmirvane-app.so";
inline constexpr const char* kEntrySymbol = "mirvane_run";
}  // namespace mirvane::app

extern "C" {

struct MirvaneEarly {
  // kFrameWindow's window, created with the manifest's rules, realized and shown; null: none,
  // the shell creates every window itself. The module owns it from the call on.
  GtkWindow* window;
  // The start-up frame the window shows (at its scale); the module owns it from the call on.
  cairo_surface_t* frame;
  // The claimed socket of shell/portable/one_program.h, on which later starts ask for the dock;
  // -1: none (the program runs without one). The module owns it from the call on.
  int instance_socket;
};

typedef int (*MirvaneEntry)(const MirvaneEarly* early);
// `early` may be null (no display, or nothing shown early).
__attribute__((visibility("default"))) int mirvane_run(const MirvaneEarly* early);

}
