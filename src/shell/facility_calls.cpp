// The shell's facilities as the page reaches them ("plugin:<facility>|<command>"). Every call
// here has passed the permission set for the calling window; scoped facilities still check their
// scope. Main thread. Sizes and positions are answered in physical pixels.
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "manifest/permissions.h"
#include "shell/facilities/dialogs.h"
#include "shell/gtk_shell.h"
#include "shell/json_text.h"

namespace mirvane::shell {

namespace {

using Handler = void (*)(GtkShell&, FacilityCall&);

std::string xy(double x, double y) {
  return "{\"x\":" + json_number(x) + ",\"y\":" + json_number(y) + "}";
}
std::string wh(double w, double h) {
  return "{\"width\":" + json_number(w) + ",\"height\":" + json_number(h) + "}";
}

std::string monitor_json(GdkMonitor* m) {
  if (!m) return "null";
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  int s = gdk_monitor_get_scale_factor(m);
  const char* model = gdk_monitor_get_model(m);
  std::string name = model ? model : "";
  return "{\"name\":" + json_quote(name) + ",\"scaleFactor\":" + json_number(double(s)) +
         ",\"position\":" + xy(double(r.x) * s, double(r.y) * s) + ",\"size\":" +
         wh(double(r.width) * s, double(r.height) * s) + "}";
}

// The window a command is about: `label` when given, else the caller.
WebWindow* target(GtkShell& shell, FacilityCall& c) {
  auto label = arg_string(c.args, "label");
  if (!label) {
    c.responder->reject(label.error());
    return nullptr;
  }
  if (!*label) return c.caller;
  WebWindow* w = shell.find(**label);
  if (!w) c.responder->reject(window_not_found(**label));
  return w;
}

int scale_of(WebWindow* w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w->window)); }

GdkWindow* gdk_of(WebWindow* w) { return gtk_widget_get_window(GTK_WIDGET(w->window)); }

template <typename F>
void with_window(GtkShell& shell, FacilityCall& c, F f) {
  if (WebWindow* w = target(shell, c)) f(w);
}

void reply_bool(FacilityCall& c, bool b) { c.responder->resolve(b ? "true" : "false"); }

// ---- window -------------------------------------------------------------------------------

void get_all_windows(GtkShell& shell, FacilityCall& c) {
  std::string out = "[";
  bool first = true;
  for (const auto& info : shell.windows()) {
    if (!first) out += ",";
    out += json_quote(info.label);
    first = false;
  }
  c.responder->resolve(out + "]");
}

void scale_factor(GtkShell& shell, FacilityCall& c) {
  with_window(shell, c, [&](WebWindow* w) { c.responder->resolve(json_number(double(scale_of(w)))); });
}

void outer_position(GtkShell& shell, FacilityCall& c) {
  with_window(shell, c, [&](WebWindow* w) {
    int s = scale_of(w);
    GdkRectangle r{};
    if (GdkWindow* g = gdk_of(w)) gdk_window_get_frame_extents(g, &r);
    c.responder->resolve(xy(double(r.x) * s, double(r.y) * s));
  });
}

void inner_position(GtkShell& shell, FacilityCall& c) {
  with_window(shell, c, [&](WebWindow* w) {
    int s = scale_of(w), x = 0, y = 0;
    if (GdkWindow* g = gdk_of(w)) gdk_window_get_origin(g, &x, &y);
    c.responder->resolve(xy(double(x) * s, double(y) * s));
  });
}

void inner_size(GtkShell& shell, FacilityCall& c) {
  with_window(shell, c, [&](WebWindow* w) {
    int s = scale_of(w), width = 0, height = 0;
    if (GdkWindow* g = gdk_of(w)) {
      width = gdk_window_get_width(g);
      height = gdk_window_get_height(g);
    } else {
      gtk_window_get_size(w->window, &width, &height);
    }
    c.responder->resolve(wh(double(width) * s, double(height) * s));
  });
}

void outer_size(GtkShell& shell, FacilityCall& c) {
  with_window(shell, c, [&](WebWindow* w) {
    int s = scale_of(w);
    GdkRectangle r{};
    if (GdkWindow* g = gdk_of(w)) gdk_window_get_frame_extents(g, &r);
    c.responder->resolve(wh(double(r.width) * s, double(r.height) * s));
  });
}

void current_monitor(GtkShell& shell, FacilityCall& c) {
  with_window(shell, c, [&](WebWindow* w) {
    GdkWindow* g = gdk_of(w);
    GdkDisplay* d = gtk_widget_get_display(GTK_WIDGET(w->window));
    c.responder->resolve(monitor_json(g ? gdk_display_get_monitor_at_window(d, g) : nullptr));
  });
}

void primary_monitor(GtkShell&, FacilityCall& c) {
  c.responder->resolve(monitor_json(gdk_display_get_primary_monitor(gdk_display_get_default())));
}

void available_monitors(GtkShell&, FacilityCall& c) {
  GdkDisplay* d = gdk_display_get_default();
  std::string out = "[";
  for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i) {
    if (i) out += ",";
    out += monitor_json(gdk_display_get_monitor(d, i));
  }
  c.responder->resolve(out + "]");
}

void monitor_from_point(GtkShell&, FacilityCall& c) {
  auto x = arg_number(c.args, "x");
  auto y = arg_number(c.args, "y");
  if (!x || !y || !*x || !*y) return c.responder->reject("invalid argument: expected x and y");
  GdkDisplay* d = gdk_display_get_default();
  for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(d, i);
    GdkRectangle r;
    gdk_monitor_get_geometry(m, &r);
    int s = gdk_monitor_get_scale_factor(m);
    if (**x >= r.x * s && **x < (r.x + r.width) * s && **y >= r.y * s && **y < (r.y + r.height) * s)
      return c.responder->resolve(monitor_json(m));
  }
  c.responder->resolve("null");
}

void cursor_position(GtkShell&, FacilityCall& c) {
  GdkDisplay* d = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(d));
  int x = 0, y = 0;
  GdkScreen* screen = nullptr;
  gdk_device_get_position(pointer, &screen, &x, &y);
  int s = screen ? gdk_monitor_get_scale_factor(gdk_display_get_monitor_at_point(d, x, y)) : 1;
  c.responder->resolve(xy(double(x) * s, double(y) * s));
}

// {x, y} or {width, height}, logical unless `physical` is true.
bool read_pair(FacilityCall& c, const char* a, const char* b, int scale, int& out_a, int& out_b) {
  auto va = arg_number(c.args, a);
  auto vb = arg_number(c.args, b);
  auto phys = arg_bool(c.args, "physical");
  if (!va || !vb || !phys || !*va || !*vb) {
    c.responder->reject(std::string("invalid argument: expected ") + a + " and " + b);
    return false;
  }
  double fa = **va, fb = **vb;
  if (phys->value_or(false)) {
    fa /= scale;
    fb /= scale;
  }
  out_a = static_cast<int>(std::floor(fa + 0.5));
  out_b = static_cast<int>(std::floor(fb + 0.5));
  return true;
}

void set_position(GtkShell& shell, FacilityCall& c) {
  with_window(shell, c, [&](WebWindow* w) {
    int x, y;
    if (!read_pair(c, "x", "y", scale_of(w), x, y)) return;
    gtk_window_move(w->window, x, y);
    c.responder->resolve("null");
  });
}

void set_size(GtkShell& shell, FacilityCall& c) {
  with_window(shell, c, [&](WebWindow* w) {
    int width, height;
    if (!read_pair(c, "width", "height", scale_of(w), width, height)) return;
    if (width < 1 || height < 1) return c.responder->reject("invalid window size");
    if (!w->resizable) gtk_widget_set_size_request(GTK_WIDGET(w->window), width, height);
    gtk_window_resize(w->window, width, height);
    c.responder->resolve("null");
  });
}

void show(GtkShell& shell, FacilityCall& c) {
  with_window(shell, c, [&](WebWindow* w) {
    (void)shell.do_show(w, false);
    c.responder->resolve("null");
  });
}

void hide(GtkShell& shell, FacilityCall& c) {
  with_window(shell, c, [&](WebWindow* w) {
    gtk_widget_hide(GTK_WIDGET(w->window));
    shell.refresh_snapshot();
    c.responder->resolve("null");
  });
}

void close(GtkShell& shell, FacilityCall& c) {
  with_window(shell, c, [&](WebWindow* w) {
    // Answer first: the caller may be the window that goes away.
    c.responder->resolve("null");
    gtk_window_close(w->window);
  });
}

void set_focus(GtkShell& shell, FacilityCall& c) {
  with_window(shell, c, [&](WebWindow* w) {
    (void)shell.do_focus(w);
    c.responder->resolve("null");
  });
}

void start_dragging(GtkShell& shell, FacilityCall& c) {
  with_window(shell, c, [&](WebWindow* w) { shell.start_dragging(w, c.responder); });
}

void set_ignore_cursor_events(GtkShell& shell, FacilityCall& c) {
  with_window(shell, c, [&](WebWindow* w) {
    auto ignore = arg_bool(c.args, "ignore");
    if (!ignore || !*ignore) return c.responder->reject("invalid argument `ignore`: expected a boolean");
    if (**ignore) {
      cairo_region_t* empty = cairo_region_create();
      gtk_widget_input_shape_combine_region(GTK_WIDGET(w->window), empty);
      cairo_region_destroy(empty);
    } else {
      gtk_widget_input_shape_combine_region(GTK_WIDGET(w->window), nullptr);
    }
    c.responder->resolve("null");
  });
}

GdkWindowState state_of(WebWindow* w) {
  GdkWindow* g = gdk_of(w);
  return g ? gdk_window_get_state(g) : GdkWindowState(0);
}

void internal_toggle_maximize(GtkShell& shell, FacilityCall& c) {
  with_window(shell, c, [&](WebWindow* w) {
    if (w->resizable && w->record.maximizable) {
      if (state_of(w) & GDK_WINDOW_STATE_MAXIMIZED) gtk_window_unmaximize(w->window);
      else gtk_window_maximize(w->window);
    }
    c.responder->resolve("null");
  });
}

#define WINDOW_FLAG(name, expr)                                            \
  void name(GtkShell& shell, FacilityCall& c) {                            \
    with_window(shell, c, [&](WebWindow* w) { reply_bool(c, (expr)); }); \
  }
WINDOW_FLAG(is_visible, gtk_widget_get_visible(GTK_WIDGET(w->window)))
WINDOW_FLAG(is_focused, gtk_window_is_active(w->window))
WINDOW_FLAG(is_decorated, gtk_window_get_decorated(w->window))
WINDOW_FLAG(is_resizable, w->resizable)
WINDOW_FLAG(is_always_on_top, w->record.always_on_top)
WINDOW_FLAG(is_maximized, state_of(w) & GDK_WINDOW_STATE_MAXIMIZED)
WINDOW_FLAG(is_minimized, state_of(w) & GDK_WINDOW_STATE_ICONIFIED)
WINDOW_FLAG(is_fullscreen, state_of(w) & GDK_WINDOW_STATE_FULLSCREEN)
WINDOW_FLAG(is_maximizable, w->record.maximizable && w->resizable)
WINDOW_FLAG(is_minimizable, w->record.minimizable)
WINDOW_FLAG(is_closable, w->record.closable)
WINDOW_FLAG(is_enabled, gtk_widget_get_sensitive(GTK_WIDGET(w->window)))
#undef WINDOW_FLAG

void title(GtkShell& shell, FacilityCall& c) {
  with_window(shell, c, [&](WebWindow* w) {
    const char* t = gtk_window_get_title(w->window);
    c.responder->resolve(json_quote(t ? t : ""));
  });
}

void theme(GtkShell& shell, FacilityCall& c) {
  with_window(shell, c, [&](WebWindow*) {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    c.responder->resolve(dark ? "\"dark\"" : "\"light\"");
  });
}

// ---- webview ------------------------------------------------------------------------------

void create_webview_window(GtkShell& shell, FacilityCall& c) {
  const json::Value* given = c.args.find("options");
  const json::Value& options = given && !given->is_null() ? *given : c.args;
  auto rec = read_window_record(options);
  if (!rec) {
    if (auto label = arg_string(options, "label"); label && *label)
      shell.emit_now(std::string_view(c.caller->label), "window-create-failed",
                     "{\"label\":" + json_quote(**label) + ",\"error\":" + json_quote(rec.error()) + "}");
    return c.responder->reject(rec.error());
  }
  rec->create = false;
  auto made = shell.create_window(*rec, c.caller);
  if (!made) return c.responder->reject(made.error());
  c.responder->resolve("null");
}

void internal_toggle_devtools(GtkShell& shell, FacilityCall& c) {
  with_window(shell, c, [&](WebWindow* w) {
    if (WebKitWebInspector* inspector = w->view ? webkit_web_view_get_inspector(w->view) : nullptr) {
      if (webkit_web_inspector_is_attached(inspector) || webkit_web_inspector_get_web_view(inspector))
        webkit_web_inspector_close(inspector);
      else
        webkit_web_inspector_show(inspector);
    }
    c.responder->resolve("null");
  });
}

// ---- event --------------------------------------------------------------------------------

bool event_name(FacilityCall& c, std::string& out) {
  auto e = arg_string(c.args, "event");
  if (!e || !*e || (*e)->empty()) {
    c.responder->reject("invalid argument `event`: expected an event name");
    return false;
  }
  out = **e;
  return true;
}

void event_emit(GtkShell& shell, FacilityCall& c) {
  std::string event;
  if (!event_name(c, event)) return;
  std::string payload = member_text(c.args_text, "payload");
  c.responder->resolve("null");
  shell.emit_now(std::nullopt, event, payload);
}

void event_emit_to(GtkShell& shell, FacilityCall& c) {
  std::string event;
  if (!event_name(c, event)) return;
  auto to = arg_string(c.args, "target");
  if (!to || !*to) return c.responder->reject("invalid argument `target`: expected a window label");
  std::string payload = member_text(c.args_text, "payload");
  c.responder->resolve("null");
  shell.emit_now(std::string_view(**to), event, payload);
}

void event_listen(GtkShell& shell, FacilityCall& c) {
  std::string event;
  if (!event_name(c, event)) return;
  shell.hub().listen(c.caller->label, event);
  c.responder->resolve("null");
}

void event_unlisten(GtkShell& shell, FacilityCall& c) {
  std::string event;
  if (!event_name(c, event)) return;
  shell.hub().unlisten(c.caller->label, event);
  c.responder->resolve("null");
}

// ---- dialog -------------------------------------------------------------------------------

bool dialog_options(FacilityCall& c, DialogOptions& out) {
  auto title = arg_string(c.args, "title");
  if (!title) return c.responder->reject(title.error()), false;
  out.title = title->value_or("");
  const json::Value* filters = c.args.find("filters");
  if (filters && !filters->is_null()) {
    if (!filters->is_array())
      return c.responder->reject("invalid argument `filters`: expected a list"), false;
    for (const json::Value& f : filters->as_array()) {
      auto name = arg_string(f, "name");
      auto ext = arg_strings(f, "extensions");
      if (!name || !ext) return c.responder->reject("invalid argument `filters`"), false;
      out.filters.push_back(FileFilter{name->value_or(""), ext->value_or(std::vector<std::string>{})});
    }
  }
  auto multiple = arg_bool(c.args, "multiple");
  if (!multiple) return c.responder->reject(multiple.error()), false;
  out.multiple = multiple->value_or(false);
  auto path = arg_string(c.args, "defaultPath");
  if (!path) return c.responder->reject(path.error()), false;
  if (*path) out.default_name = std::filesystem::path(**path).filename().string();
  return true;
}

void dialog_open(GtkShell&, FacilityCall& c) {
  DialogOptions options;
  if (!dialog_options(c, options)) return;
  auto directory = arg_bool(c.args, "directory");
  if (!directory) return c.responder->reject(directory.error());
  bool multiple = options.multiple;
  show_open_dialog(c.caller->window, options,
                   directory->value_or(false) ? OpenTarget::Folders : OpenTarget::Files,
                   [r = c.responder, multiple](std::optional<std::vector<std::filesystem::path>> paths) {
                     if (!paths || paths->empty()) return r->resolve("null");
                     if (!multiple) return r->resolve(json_quote(paths->front().string()));
                     std::string out = "[";
                     for (std::size_t i = 0; i < paths->size(); ++i) {
                       if (i) out += ",";
                       out += json_quote((*paths)[i].string());
                     }
                     r->resolve(out + "]");
                   });
}

void dialog_save(GtkShell&, FacilityCall& c) {
  DialogOptions options;
  if (!dialog_options(c, options)) return;
  show_save_dialog(c.caller->window, options, [r = c.responder](std::optional<std::filesystem::path> p) {
    r->resolve(p ? json_quote(p->string()) : "null");
  });
}

void dialog_message(GtkShell&, FacilityCall& c) {
  auto message = arg_string(c.args, "message");
  auto title = arg_string(c.args, "title");
  auto kind = arg_string(c.args, "kind");
  if (!message || !title || !kind) return c.responder->reject("invalid dialog arguments");
  MessageKind k = MessageKind::Info;
  if (kind->value_or("") == "warning") k = MessageKind::Warning;
  if (kind->value_or("") == "error") k = MessageKind::Error;
  std::string t = title->value_or(c.caller->record.title);
  show_message(c.caller->window, t, message->value_or(""), k,
               [r = c.responder] { r->resolve("null"); });
}

// ---- autostart, opener, shell, fs, app -------------------------------------------------------

template <typename F>
void with_autostart(GtkShell& shell, FacilityCall& c, F f) {
  auto a = shell.autostart();
  if (!a) return c.responder->reject(a.error());
  f(*a);
}

void autostart_enable(GtkShell& shell, FacilityCall& c) {
  with_autostart(shell, c, [&](const Autostart& a) {
    auto r = a.enable();
    r ? c.responder->resolve("null") : c.responder->reject(r.error());
  });
}
void autostart_disable(GtkShell& shell, FacilityCall& c) {
  with_autostart(shell, c, [&](const Autostart& a) {
    auto r = a.disable();
    r ? c.responder->resolve("null") : c.responder->reject(r.error());
  });
}
void autostart_is_enabled(GtkShell& shell, FacilityCall& c) {
  with_autostart(shell, c, [&](const Autostart& a) {
    auto r = a.is_enabled();
    r ? reply_bool(c, *r) : c.responder->reject(r.error());
  });
}

void opener_open_url(GtkShell& shell, FacilityCall& c) {
  auto url = arg_string(c.args, "url");
  if (!url || !*url) return c.responder->reject("invalid argument `url`: expected a string");
  if (auto ok = manifest::check_opener_url(**url); !ok) return c.responder->reject(ok.error());
  auto r = shell.opener().open_url(**url);
  r ? c.responder->resolve("null") : c.responder->reject(r.error());
}

void opener_reveal(GtkShell& shell, FacilityCall& c) {
  auto path = arg_string(c.args, "path");
  if (!path || !*path) return c.responder->reject("invalid argument `path`: expected a string");
  auto r = shell.opener().open_path(std::filesystem::path(**path).parent_path());
  r ? c.responder->resolve("null") : c.responder->reject(r.error());
}

void shell_execute(GtkShell&, FacilityCall& c) {
  auto program = arg_string(c.args, "program");
  if (!program) return c.responder->reject(program.error());
  auto r = manifest::check_shell_program(program->value_or(""));
  r ? c.responder->resolve("null") : c.responder->reject(r.error());
}

manifest::PathVariables path_variables() {
  manifest::PathVariables v;
  if (const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)) v.document = d;
  if (const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) v.download = d;
  if (const char* h = g_get_home_dir()) v.home = h;
  return v;
}

// Every file-access command checks its path against the scopes that came with its grants.
void fs_call(GtkShell&, FacilityCall& c) {
  auto path = arg_string(c.args, "path");
  if (!path || !*path) return c.responder->reject("invalid argument `path`: expected a string");
  manifest::Allowed allowed{c.scopes};
  if (auto ok = manifest::check_fs_path(allowed, path_variables(), **path); !ok)
    return c.responder->reject(ok.error());
  if (c.key == "plugin:fs|read_text_file") {
    std::ifstream in(**path, std::ios::binary);
    if (!in) return c.responder->reject("cannot read " + **path);
    std::ostringstream text;
    text << in.rdbuf();
    return c.responder->resolve(json_quote(text.str()));
  }
  if (c.key == "plugin:fs|write_text_file") {
    auto data = arg_string(c.args, "data");
    if (!data || !*data) return c.responder->reject("invalid argument `data`: expected a string");
    std::ofstream out(**path, std::ios::binary | std::ios::trunc);
    if (!out || !(out << **data) || !out.flush()) return c.responder->reject("cannot write " + **path);
    return c.responder->resolve("null");
  }
  c.responder->reject("Command " + c.key + " not found");
}

void app_name(GtkShell& shell, FacilityCall& c) {
  c.responder->resolve(json_quote(shell.context().manifest.identity.product_name));
}
void app_version(GtkShell& shell, FacilityCall& c) {
  c.responder->resolve(json_quote(shell.context().manifest.identity.version));
}
void app_identifier(GtkShell& shell, FacilityCall& c) {
  c.responder->resolve(json_quote(shell.context().manifest.identity.identifier));
}

struct Entry {
  Facility needs;  // which registered facility the command belongs to
  bool core;       // windows, webviews, events and app: always there
  Handler fn;
};

const std::map<std::string_view, Entry>& table() {
  static const std::map<std::string_view, Entry> t = {
      {"plugin:window|get_all_windows", {{}, true, get_all_windows}},
      {"plugin:window|scale_factor", {{}, true, scale_factor}},
      {"plugin:window|outer_position", {{}, true, outer_position}},
      {"plugin:window|inner_position", {{}, true, inner_position}},
      {"plugin:window|inner_size", {{}, true, inner_size}},
      {"plugin:window|outer_size", {{}, true, outer_size}},
      {"plugin:window|current_monitor", {{}, true, current_monitor}},
      {"plugin:window|primary_monitor", {{}, true, primary_monitor}},
      {"plugin:window|available_monitors", {{}, true, available_monitors}},
      {"plugin:window|monitor_from_point", {{}, true, monitor_from_point}},
      {"plugin:window|cursor_position", {{}, true, cursor_position}},
      {"plugin:window|set_position", {{}, true, set_position}},
      {"plugin:window|set_size", {{}, true, set_size}},
      {"plugin:window|show", {{}, true, show}},
      {"plugin:window|hide", {{}, true, hide}},
      {"plugin:window|close", {{}, true, close}},
      {"plugin:window|set_focus", {{}, true, set_focus}},
      {"plugin:window|start_dragging", {{}, true, start_dragging}},
      {"plugin:window|set_ignore_cursor_events", {{}, true, set_ignore_cursor_events}},
      {"plugin:window|internal_toggle_maximize", {{}, true, internal_toggle_maximize}},
      {"plugin:window|is_visible", {{}, true, is_visible}},
      {"plugin:window|is_focused", {{}, true, is_focused}},
      {"plugin:window|is_decorated", {{}, true, is_decorated}},
      {"plugin:window|is_resizable", {{}, true, is_resizable}},
      {"plugin:window|is_always_on_top", {{}, true, is_always_on_top}},
      {"plugin:window|is_maximized", {{}, true, is_maximized}},
      {"plugin:window|is_minimized", {{}, true, is_minimized}},
      {"plugin:window|is_fullscreen", {{}, true, is_fullscreen}},
      {"plugin:window|is_maximizable", {{}, true, is_maximizable}},
      {"plugin:window|is_minimizable", {{}, true, is_minimizable}},
      {"plugin:window|is_closable", {{}, true, is_closable}},
      {"plugin:window|is_enabled", {{}, true, is_enabled}},
      {"plugin:window|title", {{}, true, title}},
      {"plugin:window|theme", {{}, true, theme}},
      {"plugin:webview|create_webview_window", {{}, true, create_webview_window}},
      {"plugin:webview|get_all_webviews", {{}, true, get_all_windows}},
      {"plugin:webview|webview_position", {{}, true, inner_position}},
      {"plugin:webview|webview_size", {{}, true, inner_size}},
      {"plugin:webview|internal_toggle_devtools", {{}, true, internal_toggle_devtools}},
      {"plugin:event|emit", {{}, true, event_emit}},
      {"plugin:event|emit_to", {{}, true, event_emit_to}},
      {"plugin:event|listen", {{}, true, event_listen}},
      {"plugin:event|unlisten", {{}, true, event_unlisten}},
      {"plugin:app|name", {{}, true, app_name}},
      {"plugin:app|version", {{}, true, app_version}},
      {"plugin:app|identifier", {{}, true, app_identifier}},
      {"plugin:dialog|open", {Facility::Dialogs, false, dialog_open}},
      {"plugin:dialog|save", {Facility::Dialogs, false, dialog_save}},
      {"plugin:dialog|message", {Facility::Dialogs, false, dialog_message}},
      {"plugin:autostart|enable", {Facility::Autostart, false, autostart_enable}},
      {"plugin:autostart|disable", {Facility::Autostart, false, autostart_disable}},
      {"plugin:autostart|is_enabled", {Facility::Autostart, false, autostart_is_enabled}},
      {"plugin:opener|open_url", {Facility::Opener, false, opener_open_url}},
      {"plugin:opener|reveal_item_in_dir", {Facility::Opener, false, opener_reveal}},
      {"plugin:shell|execute", {Facility::ProcessShell, false, shell_execute}},
      {"plugin:fs|exists", {Facility::FileAccess, false, fs_call}},
      {"plugin:fs|mkdir", {Facility::FileAccess, false, fs_call}},
      {"plugin:fs|read_dir", {Facility::FileAccess, false, fs_call}},
      {"plugin:fs|read_file", {Facility::FileAccess, false, fs_call}},
      {"plugin:fs|read_text_file", {Facility::FileAccess, false, fs_call}},
      {"plugin:fs|read_text_file_lines", {Facility::FileAccess, false, fs_call}},
      {"plugin:fs|read_text_file_lines_next", {Facility::FileAccess, false, fs_call}},
      {"plugin:fs|write_text_file", {Facility::FileAccess, false, fs_call}},
  };
  return t;
}

}  // namespace

void GtkShell::route_facility(FacilityCall call) {
  const auto& t = table();
  auto it = t.find(call.key);
  if (it == t.end() || (!it->second.core && !facility_registered(it->second.needs))) {
    call.responder->reject("Command " + call.key + " not found");
    return;
  }
  it->second.fn(*this, call);
}

}  // namespace mirvane::shell
