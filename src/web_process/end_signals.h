// What every web process of the program does at its start (extension.cpp loads it into each one
// the web engine starts), so that the pages can still write what they hold when the program is
// ended by a signal.
//
// - It leaves the process group it was started in. The engine starts its web processes as the
//   program's children, in the program's group, which is the terminal's job when the program was
//   started from a terminal: Ctrl+C there signals the whole group, and web processes that died
//   with it could no longer answer the program's question before it quits (shell/window_closing.h).
// - A termination signal that still reaches it (SIGTERM, SIGHUP or SIGINT sent to it, as a
//   session that ends signals every process) puts its end off by kEndDelaySeconds, and any more
//   such signals change nothing: the program, signalled too, asks its pages to write and ends
//   once they have, and the web process then ends with it (the engine ends a web process
//   whose connection to the program closes). Otherwise it ends at the delay's end, with exit code
//   128 + the signal's number.
// - It ignores SIGTTOU: out of the terminal's foreground group, a line written to the terminal
//   would otherwise stop it where the terminal is set to `tostop`.
//
// Called once, on the web process's main thread, before any page. The handlers are
// async-signal-safe. Nothing here fails: a step the system refuses is left out.
#pragma once

namespace mirvane::web_process {

// The program's quit waits at most five seconds for keys typed just before still on their way to
// a page, then a second at most for the other pages' answers and one more for the dock's
// (shell/window_closing.h), and a loaded machine may start it late: nine seconds leave two for
// that.
inline constexpr unsigned kEndDelaySeconds = 9;

void leave_group_and_put_off_end();

}  // namespace mirvane::web_process
