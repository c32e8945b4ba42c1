// Starting the always-on-top watchdog thread.
//
// `start_topmost_watchdog` is called once by the setup hook on the main thread. The thread,
// named "topmost-watchdog", writes its start line, then every 500 ms copies the exempt list,
// takes the shell's window snapshot and checks each window against the X stacking order
// (watchdog.h, x11/x11_stacking.h). It is detached and runs until the process ends. Linux keeps
// 15 bytes of a thread name, so ps and /proc show it as "topmost-watchdo".
//
// Failure: a thread that cannot be created stops the program at start-up, with
// "topmost: no se pudo crear el hilo del watchdog: " and the system's reason on standard error.
#pragma once

#include "shell/app.h"

namespace mirvane::desktop {

// The first call starts the thread with `app`; every later call drops `app` and returns.
void start_topmost_watchdog(shell::AppPtr app);

// The thread's body; never returns.
[[noreturn]] void topmost_watchdog_main(shell::AppPtr app);

}  // namespace mirvane::desktop
