// Starting the threads of the program's own: the one way to make a thread with a name or a stack
// size, and the one way a start-up step that cannot make its thread stops the program.
//
// Any thread may call these. Names are what ps and /proc show; Linux keeps 15 bytes of a
// thread's name (and refuses longer ones), so a longer name is cut to its first 15 bytes
// ("topmost-watchdog" shows as "topmost-watchdo"). An empty name leaves the thread unnamed.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "common/result.h"

namespace mirvane {

// The exit code of every start-up failure (a thread or the shell that could not be made).
inline constexpr int kStartupFailure = 101;

struct ThreadOptions {
  std::string_view name = {};   // empty: unnamed
  std::size_t stack_bytes = 0;  // 0: the system's default
};

// Starts `body` on a new thread that nobody waits for. Error: the system's reason why the thread
// could not be created (`body` is then dropped without running).
Result<void> start_detached_thread(const ThreadOptions& options, std::function<void()> body);

// Runs `body` on a new thread and waits for it to end. Error: the system's reason why the thread
// could not be created (`body` did not run).
Result<void> run_on_thread(const ThreadOptions& options, std::function<void()> body);

// Writes `line` and a line break to standard error and ends the process with kStartupFailure at
// once, without running exit handlers under the threads that are already running.
[[noreturn]] void stop_at_startup(std::string_view line);

// Flushes every output stream and ends the process with `code` at once: no static destructor or
// exit handler runs while the detached threads (tracker, watchdog, magnifier, tasks) still do.
[[noreturn]] void end_process(int code);

}  // namespace mirvane
