// app_invoke_handler: the application's command handler, installed into the shell at start-up.
// Main thread; one call at a time. Returns true for the application's command names (the call is
// then answered exactly once, now or by a task) and false for every other name, which the shell
// rejects with "Command " + name + " not found".
#pragma once

#include "shell/invoke.h"

namespace mirvane::app {

bool app_invoke_handler(shell::InvokeCall&& call);

}  // namespace mirvane::app
