#include "shell/window_guards.h"

#include <cstdio>

#include "shell/window_closing.h"

namespace mirvane::shell {

namespace {

constexpr gint64 kReloadAgainAfterUs = 10 * G_USEC_PER_SEC;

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

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: break;
  }
  return "was ended";
}

void on_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                      gpointer data) {
  auto* w = static_cast<WebWindow*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // asked for: nothing to mend
  const gint64 now = g_get_monotonic_time();
  if (w->guard.crash_reload_us != 0 && now - w->guard.crash_reload_us < kReloadAgainAfterUs) {
    std::fprintf(stderr, "window %s: its web process %s again soon after a reload; left as it is\n",
                 w->label.c_str(), reason_text(reason));
    return;
  }
  std::fprintf(stderr, "window %s: its web process %s; reloading the page\n", w->label.c_str(),
               reason_text(reason));
  w->guard.crash_reload_us = now;
  webkit_web_view_reload(view);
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

void guard_view_process(WebWindow* w) {
  g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(&on_process_ended), w);
}

}  // namespace mirvane::shell
