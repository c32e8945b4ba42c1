#include "shell/window_guards.h"

#include <cstdio>

#include "shell/window_closing.h"

namespace mirvane::shell {

namespace {

struct DeleteGuard {
  FacilityHost* host;
  WebWindow* window;
};

constexpr const char* kDeleteGuard = "mirvane-delete-guard";

void take_close(DeleteGuard& g) {
  WebWindow* w = g.window;
  if (w->record.closable) {
    close_from_outside(*g.host, w);
  } else {
    std::fprintf(stderr, "window %s: the window manager's close refused (not closable)\n",
                 w->label.c_str());
  }
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  take_close(*static_cast<DeleteGuard*>(data));
  return TRUE;
}

// GTK gives the window manager's close of a window to nothing while a grab in the window's group
// is held from another window (a box of its own, its file chooser, a <select>'s list): the close
// of a modal box's parent is dropped, not kept. Here it goes as it would without the grab. The
// dock so closed quits the program whatever is up; another window's boxes are answered as Cancel
// first, and go with it.
bool took_held_close(GdkEvent* event) {
  GtkWidget* widget = gtk_get_event_widget(event);
  if (!widget || !GTK_IS_WINDOW(widget)) return false;
  auto* g = static_cast<DeleteGuard*>(g_object_get_data(G_OBJECT(widget), kDeleteGuard));
  if (!g) return false;
  GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(GTK_WINDOW(widget)));
  if (!grab || gtk_widget_get_toplevel(grab) == widget) return false;
  WebWindow* w = g->window;
  if (w->record.closable && w->label != kProgramWindow && !w->closing) w->page_dialogs.close_all();
  take_close(*g);
  return true;
}

void on_event(GdkEvent* event, gpointer) {
  if (event->type == GDK_DELETE && took_held_close(event)) return;
  gtk_main_do_event(event);
}

}  // namespace

void guard_window_close(FacilityHost& host, WebWindow* w) {
  // GTK's own handler stays the one every event goes to; this one sees the closes first.
  static const bool handling = (gdk_event_handler_set(&on_event, nullptr, nullptr), true);
  (void)handling;
  auto* guard = new DeleteGuard{&host, w};
  g_object_set_data_full(G_OBJECT(w->window), kDeleteGuard, guard,
                         [](gpointer p) { delete static_cast<DeleteGuard*>(p); });
  g_signal_connect(w->window, "delete-event", G_CALLBACK(&on_delete), guard);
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
