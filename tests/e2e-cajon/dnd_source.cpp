// mirvane_dnd_source: a GTK client of its own process that offers files by drag and drop, as a
// file manager does, so a test can drop them on the drawer window over the real XDND protocol.
//
//   mirvane_dnd_source X Y [--nul] PATH...
//
// Maps a 160 x 120 window at (X, Y) whose whole area is a drag source of text/uri-list (the
// PATHs as file URIs, copy action): as GTK lists them (CRLF after each), or with --nul each
// ended by a NUL instead, as some file managers send them. A drag starts when the first button is pressed on it and the
// pointer moves; the test drives the pointer with XTest (xdotool). Reports, one line each:
//   ready 0x<window id>      once the window is mapped
//   drag-begin | drag-data | drag-end | drag-failed <reason>
// Ends when its standard input closes or on SIGTERM.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> uris;
bool nul_ended = false;

void line(const std::string& s) {
  std::printf("%s\n", s.c_str());
  std::fflush(stdout);
}

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* sel, guint, guint, gpointer) {
  if (nul_ended) {
    std::string bytes;
    for (auto& u : uris) bytes.append(u).push_back('\0');
    gtk_selection_data_set(sel, gtk_selection_data_get_target(sel), 8,
                           reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
    line("drag-data");
    return;
  }
  std::vector<gchar*> list;
  for (auto& u : uris) list.push_back(u.data());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(sel, list.data());
  line("drag-data");
}

gboolean on_map(GtkWidget* w, GdkEvent*, gpointer) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "ready 0x%lx", GDK_WINDOW_XID(gtk_widget_get_window(w)));
  line(buf);
  return FALSE;
}

gboolean on_stdin(GIOChannel* ch, GIOCondition, gpointer) {
  gchar* s = nullptr;
  gsize n = 0;
  if (g_io_channel_read_line(ch, &s, &n, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return FALSE;
  }
  g_free(s);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  int first = 3;
  if (argc > first && std::string(argv[first]) == "--nul") {
    nul_ended = true;
    ++first;
  }
  if (argc <= first) {
    std::fprintf(stderr, "usage: %s X Y [--nul] PATH...\n", argv[0]);
    return 2;
  }
  for (int i = first; i < argc; ++i) {
    gchar* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
    if (uri) uris.emplace_back(uri);
    g_free(uri);
  }
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), "mirvane-dnd-source");
  gtk_window_set_default_size(GTK_WINDOW(win), 160, 120);
  gtk_window_move(GTK_WINDOW(win), std::atoi(argv[1]), std::atoi(argv[2]));
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("files"));
  gtk_container_add(GTK_CONTAINER(win), box);
  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), nullptr);
  g_signal_connect(box, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { line("drag-begin"); }), nullptr);
  g_signal_connect(box, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { line("drag-end"); }), nullptr);
  g_signal_connect(box, "drag-failed", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkDragResult r, gpointer) -> gboolean {
                     line("drag-failed " + std::to_string(int(r)));
                     return FALSE;
                   }), nullptr);
  g_signal_connect(win, "map-event", G_CALLBACK(on_map), nullptr);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GIOChannel* in = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, nullptr);
  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
