// mirvane_box_reader: a GTK module the end-to-end tests load into the program (GTK3_MODULES=<this
// file>) to read what its boxes say, which the X server cannot tell: each dialog-typed window,
// as it is mapped, adds one line of JSON to the file MIRVANE_BOX_READER_OUT names:
//
//   {"title": "...", "buttons": ["_Cancel", "_OK"], "dark": true, "layout": ":close"}
//
// `title` is the header bar's title where the box has one, else the window's; `buttons` the
// labels of its labelled buttons, mnemonics kept, in the order they are packed; `dark` GTK's
// dark-variant setting as the box is shown; `layout` the header bar's decoration layout ("" with
// none). The module changes nothing in the program.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string quoted(const char* text) {
  std::string out = "\"";
  for (const char* c = text ? text : ""; *c; ++c) {
    if (*c == '"' || *c == '\\') out += '\\';
    if (static_cast<unsigned char>(*c) < 0x20) continue;
    out += *c;
  }
  return out + "\"";
}

void collect(GtkWidget* widget, gpointer data) {
  auto* buttons = static_cast<std::string*>(data);
  if (GTK_IS_BUTTON(widget)) {
    if (const char* label = gtk_button_get_label(GTK_BUTTON(widget))) {
      if (!buttons->empty()) *buttons += ", ";
      *buttons += quoted(label);
    }
  }
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), collect, data);
}

gboolean on_map(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  auto* widget = GTK_WIDGET(g_value_get_object(&params[0]));
  if (!GTK_IS_WINDOW(widget)) return TRUE;
  GtkWindow* window = GTK_WINDOW(widget);
  if (gtk_window_get_type_hint(window) != GDK_WINDOW_TYPE_HINT_DIALOG) return TRUE;
  const char* out = std::getenv("MIRVANE_BOX_READER_OUT");
  if (!out) return TRUE;

  const char* title = gtk_window_get_title(window);
  std::string layout;
  if (GtkWidget* bar = gtk_window_get_titlebar(window); bar && GTK_IS_HEADER_BAR(bar)) {
    if (const char* t = gtk_header_bar_get_title(GTK_HEADER_BAR(bar))) title = t;
    if (const char* l = gtk_header_bar_get_decoration_layout(GTK_HEADER_BAR(bar))) layout = l;
  }
  std::string buttons;
  gtk_container_forall(GTK_CONTAINER(window), collect, &buttons);
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);

  if (FILE* f = std::fopen(out, "a")) {
    std::fprintf(f, "{\"title\": %s, \"buttons\": [%s], \"dark\": %s, \"layout\": %s}\n", quoted(title).c_str(),
                 buttons.c_str(), dark ? "true" : "false", quoted(layout.c_str()).c_str());
    std::fclose(f);
  }
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  g_type_class_ref(GTK_TYPE_WIDGET);  // its signals exist once its class does
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, nullptr, nullptr);
}
