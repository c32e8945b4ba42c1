#include "shell/window_guards.h"

#include <cstdio>

#include "shell/window_closing.h"

namespace mirvane::shell {

namespace {

struct DeleteGuard {
  FacilityHost* host;
  WebWindow* window;
};

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* g = static_cast<DeleteGuard*>(data);
  WebWindow* w = g->window;
  if (w->record.closable) {
    close_from_outside(*g->host, w);
  } else {
    std::fprintf(stderr, "window %s: the window manager's close refused (not closable)\n",
                 w->label.c_str());
  }
  return TRUE;
}

}  // namespace

void guard_window_close(FacilityHost& host, WebWindow* w) {
  g_signal_connect_data(w->window, "delete-event", G_CALLBACK(&on_delete),
                        new DeleteGuard{&host, w},
                        [](gpointer p, GClosure*) { delete static_cast<DeleteGuard*>(p); },
                        GConnectFlags{});
}

bool focus_held_by_own_popup(GtkWindow* window) {
  // A popup joins its parent's window group and takes the group's grab (WebKit's list does).
  GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(window));
  if (!grab) return false;
  GtkWidget* top = gtk_widget_get_toplevel(grab);
  return GTK_IS_WINDOW(top) && GTK_WINDOW(top) != window &&
         gtk_window_get_window_type(GTK_WINDOW(top)) == GTK_WINDOW_POPUP &&
         gtk_window_get_transient_for(GTK_WINDOW(top)) == window;
}

}  // namespace mirvane::shell
