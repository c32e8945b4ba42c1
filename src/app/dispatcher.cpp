#include "app/invoke_handler.h"

namespace mirvane::app {

// No application command is known yet: every call is left to the shell.
bool app_invoke_handler(shell::InvokeCall&&) { return false; }

}  // namespace mirvane::app
