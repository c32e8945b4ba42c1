// The program's start: assembles the webview shell with its facilities, the application's command
// handler and the setup hook, builds the application context on a thread of its own (8 MiB
// stack, joined before the shell starts) and hands the main thread to the shell's event loop.
//
// Main thread. `run` answers the process's exit code: the shell's (0 when the last window is
// gone) or kStartupFailure (101) after a start-up failure, with its line on standard error.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "common/result.h"
#include "common/thread.h"  // kStartupFailure
#include "manifest/context.h"
#include "shell/app.h"
#include "shell/shell.h"

namespace mirvane::app {

inline constexpr std::size_t kContextStackBytes = 8u * 1024 * 1024;

// The shell's optional facilities the program registers, in registration order: the order the
// views' link handlers see a click in. A facility row of the shell whose facility is not here
// answers "not found".
inline constexpr shell::Facility kFacilities[] = {
    shell::Facility::Opener,     shell::Facility::ProcessShell, shell::Facility::Dialogs,
    shell::Facility::FileAccess, shell::Facility::Autostart,
};

// The steps of `run` that touch the world, so the failure paths can be tested.
struct StartupSteps {
  // Runs `job` on a new thread with `stack_bytes` of stack and joins it. Error: the system's
  // reason why the thread could not be created.
  std::function<Result<void>(std::size_t stack_bytes, std::function<void()> job)> run_on_thread;
  // Builds the context; may throw (an unexpected failure).
  std::function<manifest::AppContext()> build_context;
  // Runs the shell with the context; answers its exit code, or why it could not run.
  std::function<Result<int>(manifest::AppContext)> run_shell;
};

// The real steps: a thread with the given stack, `build_context`, the GTK shell.
// `early`: the window the launcher has shown already (app/entry.h), handed to the shell.
// `instance_socket`: the launcher's claim on the data folder (-1: none); once `main` is up, a
// later start asking on it gets the dock shown (answer_second_starts).
StartupSteps default_startup_steps(std::function<manifest::AppContext()> build_context,
                                   std::optional<shell::EarlyWindow> early = std::nullopt,
                                   int instance_socket = -1);

// The start-up sequence over `steps`; writes failure lines to `err`.
int run_with(const StartupSteps& steps, std::ostream& err);

// run_with(default_startup_steps(generated_context, early, instance_socket), std::cerr). Defined
// in run.cpp, which only the application module compiles: that is where the embedded front end
// comes in.
int run(std::optional<shell::EarlyWindow> early, int instance_socket);

// Called once by the shell on the main thread after `main` exists. Always succeeds.
Result<void> app_setup_hook(const shell::AppPtr& app);

// From now on, on the main loop: each start of the user's own that asks on the claimed socket
// (shell/portable/one_program.h) gets `main` shown and brought forward, and is told so; once the
// program is ending (AppHandle::ending), it is told that instead and waits for the process to
// end. The socket stays open for the rest of the process.
void answer_second_starts(const shell::AppPtr& app, int instance_socket);

}  // namespace mirvane::app
