#include "app/startup.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <exception>
#include <ostream>
#include <vector>

#include "app/entry.h"
#include "app/invoke_handler.h"
#include "common/thread.h"
#include "desktop/input/commands.h"
#include "desktop/topmost/start.h"
#include "desktop/x11/error_trap.h"
#include "shell/portable/one_program.h"
#include "shell/shell.h"

namespace mirvane::app {

namespace {

// The companion, the one window that plays video, has a web process of its own. WebKitGTK 2.50's
// media player can stall its web process for good when a video is paused or stopped while it
// starts (its window hidden or closed, another animation chosen, in the first second or so): the
// main thread waits for the pipeline's locks held by a streaming thread that waits for the main
// thread (a collection of streams handed over synchronously, or the first seek of a looping
// video made from another thread). In a process shared with the others that froze every window
// and left each of their calls unanswered; alone, the stall holds a companion already on its way
// out, whose close goes on after the page's bounded answer, and the engine ends the stalled
// process once its view is gone. Can go once the engine hands those over without waiting for
// its main thread.
// The dock's timers and alarms beep when their time comes, whether or not anyone has clicked
// since the start; no other page of ours makes sound. The companion's window is larger than its
// character, and may lie over the dock: only the character takes the pointer.
const shell::EngineOptions kEngine{.own_web_process = {"companion"},
                                   .sound_unasked = {"main"},
                                   .input_where_drawn = {"companion"},
                                   .boxes_keep_off = {"main"}};

Result<void> run_on_sized_thread(std::size_t stack_bytes, std::function<void()> job) {
  return run_on_thread({.stack_bytes = stack_bytes}, std::move(job));
}

Result<int> run_gtk_shell(manifest::AppContext context, std::optional<shell::EarlyWindow> early,
                          int instance_socket) {
  shell::ShellBuilder builder;
  if (early) builder.early_window(*early);
  for (shell::Facility f : kFacilities) builder.facility(f);
  builder.invoke_handler(&app_invoke_handler)
      .setup_hook([instance_socket](const shell::AppPtr& app) -> Result<void> {
        auto set_up = app_setup_hook(app);
        // Later starts wait until `main` is up: there is a dock to show them then.
        if (instance_socket >= 0) answer_second_starts(app, instance_socket);
        return set_up;
      })
      // The dock comes back as it was left, drawn natively until its page has painted.
      .startup_frame({kFrameWindow, kSettingsFile})
      .engine(kEngine);
  return builder.run(std::move(context));
}

}  // namespace

StartupSteps default_startup_steps(std::function<manifest::AppContext()> build_context,
                                   std::optional<shell::EarlyWindow> early, int instance_socket) {
  return StartupSteps{&run_on_sized_thread, std::move(build_context),
                      [early, instance_socket](manifest::AppContext context) {
                        return run_gtk_shell(std::move(context), early, instance_socket);
                      }};
}

int run_with(const StartupSteps& steps, std::ostream& err) {
  std::optional<manifest::AppContext> context;
  bool failed = false;
  auto started = steps.run_on_thread(kContextStackBytes, [&] {
    try {
      context.emplace(steps.build_context());
    } catch (...) {
      failed = true;
    }
  });
  if (!started) {
    err << "unable to create thread with 8MiB stack: " << started.error() << "\n";
    return kStartupFailure;
  }
  if (failed || !context) {
    err << "the generated application context failed during its creation\n";
    return kStartupFailure;
  }
  auto ran = steps.run_shell(std::move(*context));
  if (!ran) {
    err << "error while running the application: " << ran.error() << "\n";
    return kStartupFailure;
  }
  return *ran;
}

Result<void> app_setup_hook(const shell::AppPtr& app) {
  if (app->has_window("main")) {
    // Bringing the dock forward is a courtesy; a refusal changes nothing.
    (void)app->focus_window("main");
  }

  // ---- desktop integration: background services ------------------------------------------
  // Started here, once `main` is up: the tracker must know which window was in front before
  // the dock, and the watchdog gets its own copy of the handle because it outlives this call.
  // The X error trap goes in first, from this thread, before any of their connections exist.
  desktop::x11::install_error_trap();
  desktop::input::start_foreground_tracker();
  desktop::start_topmost_watchdog(app);
  // -------------------------------------------------------------------------------------------

  return {};
}

void answer_second_starts(const shell::AppPtr& app, int instance_socket) {
  struct Listener {
    shell::AppPtr app;
    // The starts told that the program is ending: each waits for its connection to close, which
    // the kernel does as the process ends. Never closed before.
    std::vector<int> waiting;
  };
  g_unix_fd_add_full(
      G_PRIORITY_DEFAULT, instance_socket, G_IO_IN,
      [](gint fd, GIOCondition, gpointer data) -> gboolean {
        auto* l = static_cast<Listener*>(data);
        const char* display = gdk_display_get_name(gdk_display_get_default());
        for (;;) {
          // A dock shown now would be one that is going away, or no longer drawn after the
          // pages were lost: the start waits for this program to end instead.
          const shell::Asked asked =
              shell::answer_second_start(fd, display ? display : "", l->app->ending(), [l] {
                // Shown and brought forward; a window manager that refuses the focus still shows it.
                (void)l->app->show_window("main", true);
              });
          if (asked.what == shell::Asked::What::None) break;
          if (asked.connection >= 0) l->waiting.push_back(asked.connection);
        }
        return G_SOURCE_CONTINUE;
      },
      new Listener{app, {}}, [](gpointer data) { delete static_cast<Listener*>(data); });
}

}  // namespace mirvane::app
