// The program's own piece of every web process the web engine starts (the pages' shared one and
// the companion's): the engine loads it from the folder the shell names at its start
// (webkit_web_context_set_web_extensions_directory, shell/gtk_shell.cpp), before any page.
// The pages, their scripts and the bridge are untouched. Besides what end_signals.h says, the
// process lives through the two other ends a session's end brings, so that its page is still
// there for the program's quit:
// - the session bus going away: GDBus's shared connection, which GVfs makes at the process's
//   start, would raise SIGTERM then (its exit-on-close). It is held with that off; the pages need
//   no bus.
// - the X server going away: GDK, which the engine starts in its web processes too, would end
//   the process at once (common/display_loss.h).
#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <webkit2/webkit-web-extension.h>

#include "common/display_loss.h"
#include "web_process/end_signals.h"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  mirvane::web_process::leave_group_and_put_off_end();
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        GDBusConnection* bus = g_bus_get_finish(result, nullptr);
        // Kept: the shared connection is this one for the life of the process.
        if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
      },
      nullptr);
  if (GdkDisplay* display = gdk_display_get_default(); display && GDK_IS_X11_DISPLAY(display))
    mirvane::guard_display_loss(GDK_DISPLAY_XDISPLAY(display), nullptr, nullptr);
}
