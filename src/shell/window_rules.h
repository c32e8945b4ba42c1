// How a manifest window is made native, and how a start-up frame is read and drawn: shared by
// the shell and by the launcher (src/launcher), which creates the dock's window itself before
// the web engine is loaded. GTK and cairo only: no web engine behind these.
//
// Main thread (the GTK calls); load_startup_frame on any thread.
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>

#include "manifest/context.h"
#include "shell/portable/startup_frame.h"

namespace mirvane::shell {

// Everything the record says about a new window before it is realized: identity (title, widget
// name, WM_WINDOW_ROLE = the label), look (RGBA visual, decorations), size, behaviour towards the
// window manager (stacking, taskbar, focus, closing, workspaces) and placement.
void apply_window_rules(GtkWindow* window, const manifest::WindowRecord& rec);
// Once realized: the window manager's functions the record takes away.
void restrict_wm_functions(GtkWindow* window, const manifest::WindowRecord& rec);

// What a stored frame is compared with: the window's scale factor, its screen and `digest`.
FrameContext frame_context_of(GtkWindow* window, std::string digest);

struct LoadedFrame {
  enum class State { Absent, Ignored, NotShown, Shown };
  State state = State::Absent;
  std::string why;                  // Ignored / NotShown: the reason, for the log line
  cairo_surface_t* image = nullptr;  // Shown: the picture at its scale; the caller owns it
  FrameHeader header;
};
// Reads, checks and decodes the frame stored at `path` against `now`. Absent: no file.
LoadedFrame load_startup_frame(const std::filesystem::path& path, const FrameContext& now);

// Places and sizes a window not yet shown as the frame was, so picture and live view coincide.
void place_as_frame(GtkWindow* window, const FrameHeader& header, bool resizable);

// Replaces whatever was drawn with the picture, alpha included.
void paint_frame(cairo_t* cr, cairo_surface_t* image);

#ifdef MIRVANE_TEST_HOOKS
// Start-up figures for the benchmarks and tests (MIRVANE_TRACE_STARTUP): one line on standard
// error, "mirvane-trace <what> <label> <wall-clock ns>".
bool trace_startup();
void trace(const char* what, const std::string& label);
#endif

}  // namespace mirvane::shell
