// The webview shell: GTK 3 windows, each holding one WebKitGTK view, that show the embedded front
// end from the app origin (app://localhost) and talk to the native side through the invoke
// bridge (see bridge_script.h for the page's side).
//
// What it offers the page besides the application's commands ("plugin:<facility>|<command>",
// each checked against the permission set for the calling window's label first):
//   window   windows by label: list, positions and sizes (physical pixels), scale factor,
//            monitors, set position/size (logical, or physical with `physical: true`), show,
//            hide, focus, close (once its page has written what it holds: window_closing.h),
//            start dragging (answered when the move ends)
//   webview  create_webview_window (a window record; refused for a label in use), list
//   event    emit, emit_to, listen, unlisten
//   dialog   open, save, message — native, transient for the calling window
//   autostart, opener, fs (read_text_file / write_text_file within their scopes), shell
//            (`execute` is always refused by its scope), app (name, version, identifier)
// Notices the shell sends as events to the window concerned (names: common/events.h):
//   "window-created" {label} / "window-create-failed" {label, error}  (to the creating window)
//   "window-focus" {focused}, "window-file-hover" {}, "window-file-drop" {paths},
//   "window-file-cancel" {}
//   "monitors-changed" {}  (to every window: the screen's monitors or its size changed)
//   "window-close-unanswered" {label}  (to main: the window manager closed the window `label`
//            and its page did not answer in time; window_closing.h)
//
// Threads: build and run on the main thread. The running shell is an AppHandle (shell/app.h),
// usable from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;
typedef struct _cairo_surface cairo_surface_t;

#include "common/result.h"
#include "manifest/context.h"
#include "shell/app.h"
#include "shell/invoke.h"

namespace mirvane::shell {

// The shell's optional facilities, registered in the order the application wants them: the order
// decides which link handler of a view sees a click first.
enum class Facility { Opener, ProcessShell, Dialogs, FileAccess, Autostart };

// Called once on the main thread after the manifest's windows exist. Its error stops the program.
using SetupHook = std::function<Result<void>(const AppPtr& app)>;

// How views share web processes and draw; the defaults are what the program runs with. Measured
// with ten windows of an animated page (bench/shell/memory_matrix.sh): one shared web process
// with acceleration off is the smallest (about 200 MiB PSS in all, against about 440 MiB with a
// process per view and 550 MiB or more once accelerated compositing is on) and no slower to
// animate; the views are all ours, so one process failing for all of them costs nothing a
// separate process would save, except where a page can stall its process without failing: the
// windows named in `own_web_process` get a process each, so such a stall holds no other window.
//
// Without acceleration the engine blends each repaint of a transparent view over its previous
// frame; `fresh_frames` shows such views from pictures the web process renders whole instead
// (fresh_frames.cpp, portable/fresh_frames.h).
struct EngineOptions {
  bool share_web_process = true;  // every view related to the first: one web process in all
  // Labels of the windows whose views share no web process: related to no other view, and no
  // other view related to theirs. (The engine ends such a process once its view is gone, within
  // seconds even when the process is stalled.)
  std::vector<std::string> own_web_process;
  bool hardware_acceleration = false;  // WebKit's policy: always on, or never
  bool fresh_frames = true;  // transparent views drawn from fresh pictures of their page
  // Labels of the windows whose pages may start sound with no click or key of the user's first.
  // The engine's default lets a page make sound only once the user has acted on it, so an alarm
  // set the day before, whose audio is made when it rings, would ring mute; every other view keeps
  // that default, so nothing else of ours can sound unasked.
  std::vector<std::string> sound_unasked;
  // Labels of the transparent windows that take the pointer only where their page has something
  // drawn, so that a click on their empty part reaches the window below. Their input shape
  // follows each fresh picture of the view; without those pictures (`fresh_frames` off, or
  // acceleration on) the whole window takes the pointer.
  std::vector<std::string> input_where_drawn;
  // Labels of the windows that no box or chooser of the shell covers as it comes up.
  std::vector<std::string> boxes_keep_off;
};

// The window whose last settled picture is shown at the next start until its page has painted
// (startup_frame.cpp), and the settings document (a file in the application-data folder) whose
// digest tells whether that picture still shows what the page will.
struct StartupFrameOptions {
  std::string label;
  std::string settings_file;
};

// A window made before the shell started (by the launcher, app/entry.h): `window` was created
// with apply_window_rules for the manifest record `label`, realized and shown with `frame` drawn
// (may be null). The shell adopts both for that record instead of creating the window; one that
// no record claims is destroyed. Ownership of both passes with ShellBuilder::run.
struct EarlyWindow {
  GtkWindow* window = nullptr;
  std::string label;
  cairo_surface_t* frame = nullptr;
};

class ShellBuilder {
 public:
  ShellBuilder& facility(Facility f);
  ShellBuilder& invoke_handler(InvokeHandler handler);
  ShellBuilder& setup_hook(SetupHook hook);
  ShellBuilder& engine(EngineOptions options);
  ShellBuilder& startup_frame(StartupFrameOptions options);
  ShellBuilder& early_window(EarlyWindow early);

  // Runs the shell with `context` on the calling thread: creates the manifest's windows, calls
  // the setup hook, then runs the event loop until the last window is gone, and answers the exit
  // code: 0, or kPagesLostExit (portable/page_recovery.h) when the pages' web process could not
  // be kept running. Errors: the shell cannot start (no display, no random source), the manifest's
  // windows cannot be created, or the setup hook failed; nothing keeps running then.
  Result<int> run(manifest::AppContext context);

 private:
  std::vector<Facility> facilities_;
  InvokeHandler handler_;
  SetupHook hook_;
  EngineOptions engine_;
  std::optional<StartupFrameOptions> frame_;
  std::optional<EarlyWindow> early_;
};

}  // namespace mirvane::shell
