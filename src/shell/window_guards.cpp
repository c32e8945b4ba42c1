#include "shell/window_guards.h"

#include <cstdio>

namespace mirvane::shell {

namespace {

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<WebWindow*>(data);
  if (w->record.closable || w->guard.closing) return FALSE;
  std::fprintf(stderr, "window %s: the window manager's close refused (not closable)\n",
               w->label.c_str());
  return TRUE;
}

}  // namespace

void close_window(WebWindow* w) {
  w->guard.closing = true;
  gtk_window_close(w->window);
}

void guard_window_close(WebWindow* w) {
  g_signal_connect(w->window, "delete-event", G_CALLBACK(&on_delete), w);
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
