// The program's own piece of every web process the web engine starts (the pages' shared one and
// the companion's): the engine loads it from the folder the shell names at its start
// (webkit_web_context_set_web_extensions_directory, shell/gtk_shell.cpp), before any page.
// It only does what end_signals.h says; the pages, their scripts and the bridge are untouched.
#include <webkit2/webkit-web-extension.h>

#include "web_process/end_signals.h"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  mirvane::web_process::leave_group_and_put_off_end();
}
