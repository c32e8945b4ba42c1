// The window and webview commands as the page reaches them ("plugin:window|...",
// "plugin:webview|..."). Every call here has passed the permission set for the calling window.
// Main thread. Positions and sizes are answered in physical pixels and taken in logical ones
// unless `physical` is true; the arithmetic is portable/geometry.h's.
#include "shell/facility_host.h"

#include "common/events.h"
#include "shell/facility_args.h"
#include "shell/portable/geometry.h"
#include "shell/window_closing.h"

namespace mirvane::shell {

namespace {

// The whole-number factor between GTK's logical pixels and the physical ones the page sees. At
// factor 2, a window at 120,70 logical is answered as 240,140.
int scale_of(WebWindow* w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w->window)); }

// Null until the GTK window has been realized, so every use has to test it first.
GdkWindow* gdk_of(WebWindow* w) { return gtk_widget_get_window(GTK_WIDGET(w->window)); }

GdkWindowState state_of(WebWindow* w) {
  GdkWindow* g = gdk_of(w);
  // With no GDK window there are no state bits, so the maximized, minimized and fullscreen flags
  // all answer false instead of failing.
  return g ? gdk_window_get_state(g) : GdkWindowState(0);
}

// GDK gives the geometry in logical pixels. The monitor's own scale is kept beside it, because
// physical edges can only be worked out from the two together.
Monitor monitor_of(GdkMonitor* m) {
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  // GDK may know no model name. The null is replaced by an empty string, since a string must not
  // be built from a null pointer.
  const char* model = gdk_monitor_get_model(m);
  return Monitor{model ? model : "", static_cast<double>(gdk_monitor_get_scale_factor(m)),
                 Rect{r.x, r.y, r.width, r.height}};
}

// Keeps GDK's own order, so an index into this list is also valid for gdk_display_get_monitor as
// long as the monitors have not changed. current_monitor depends on that.
std::vector<Monitor> all_monitors(GdkDisplay* d) {
  std::vector<Monitor> out;
  for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i)
    out.push_back(monitor_of(gdk_display_get_monitor(d, i)));
  return out;
}

// Having no monitor is an ordinary answer, JSON null, and not an error. Callers can therefore pass
// on whatever GDK returned without testing it.
void resolve_monitor(FacilityCall& c, GdkMonitor* m) {
  if (!m) return c.responder->resolve("null");
  c.responder->resolve(reply_text([&](json::Writer& w) { write_monitor(w, monitor_of(m)); }));
}

// Writes the point as it is given: the caller converts to physical pixels first.
void resolve_point(FacilityCall& c, Point p) {
  c.responder->resolve(reply_text([&](json::Writer& w) { write_point(w, p); }));
}

// As with resolve_point, the size must already be in physical pixels.
void resolve_size(FacilityCall& c, Size s) {
  c.responder->resolve(reply_text([&](json::Writer& w) { write_size(w, s); }));
}

void resolve_bool(FacilityCall& c, bool b) { c.responder->resolve(b ? "true" : "false"); }

// Runs f on the window the call names, or does nothing when there is none, because target_window
// has then already rejected the call. f runs before this returns, which is why the handlers'
// lambdas may capture host and c by reference. Whatever f does, it has to see that the call is
// answered once.
template <typename F>
void with_window(FacilityHost& host, FacilityCall& c, F f) {
  if (WebWindow* w = target_window(host, c)) f(w);
}

// Where and how large the window was when the X server last told (its last configure notice),
// read without asking it. Once the server has gone it cannot be asked: GDK's queries would read
// replies that never came, and a hidden window's position is computed from the pointer's.
GdkRectangle last_known_frame(WebWindow* w) {
  // Zeroed first, so a window that was never realized gives an empty rectangle at 0,0.
  GdkRectangle r{};
  if (GdkWindow* g = gdk_of(w)) {
    gdk_window_get_position(g, &r.x, &r.y);
    r.width = gdk_window_get_width(g);
    r.height = gdk_window_get_height(g);
  }
  return r;
}

// The frame's rectangle in logical pixels: for our undecorated windows, the window itself.
GdkRectangle frame_of(FacilityHost& host, WebWindow* w) {
  // This test has to come before the frame query below, which asks the X server. The last known
  // frame leaves out any decoration the window manager added.
  if (host.display_gone()) return last_known_frame(w);
  GdkRectangle r{};
  if (GdkWindow* g = gdk_of(w)) gdk_window_get_frame_extents(g, &r);
  return r;
}

// {x, y} or {width, height} as whole logical pixels. Error answered: the pair is not there.
std::optional<Point> read_pair(FacilityCall& c, const char* a, const char* b, int scale) {
  // Each argument is read in two layers: the outer result fails on a wrong type, and the inner
  // optional is empty when the argument is absent. For the pair both cases are refused with the
  // same text. `physical` may be absent but not of a wrong type.
  auto va = arg_number(c.args, a);
  auto vb = arg_number(c.args, b);
  auto phys = arg_bool(c.args, "physical");
  if (!va || !vb || !phys || !*va || !*vb) {
    c.responder->reject(std::string("invalid argument: expected ") + a + " and " + b);
    return std::nullopt;
  }
  // An absent `physical` means the numbers are logical.
  const bool physical = phys->value_or(false);
  // Each number is rounded to a whole logical pixel by itself. With `physical` true at scale 2,
  // 301 is 150.5 and becomes 151, and 201.4 is 100.7 and becomes 101. For a size, x carries the
  // width and y the height.
  return Point{logical_from_page(**va, physical, scale), logical_from_page(**vb, physical, scale)};
}

// ---- reading ------------------------------------------------------------------------------

void get_all_windows(FacilityHost& host, FacilityCall& c) {
  c.responder->resolve(reply_text([&](json::Writer& w) {
    w.begin_array();
    for (const auto& label : host.labels()) w.string(label);
    w.end_array();
  }));
}

void scale_factor(FacilityHost& host, FacilityCall& c) {
  with_window(host, c, [&](WebWindow* w) {
    c.responder->resolve(reply_text([&](json::Writer& j) { write_number(j, scale_of(w)); }));
  });
}

void outer_position(FacilityHost& host, FacilityCall& c) {
  with_window(host, c, [&](WebWindow* w) {
    Point p;
    // A window that is not mapped normally goes to the other branch, but that one must not be used
    // once the display has gone, so the last known frame then serves hidden windows too.
    if (gtk_widget_get_mapped(GTK_WIDGET(w->window)) || host.display_gone()) {
      const GdkRectangle r = frame_of(host, w);
      p = Point{r.x, r.y};
    } else {
      // A hidden window has no frame on screen yet: answer where it will be shown (the position
      // it was created at or last moved to), as a placement rule that reads it expects.
      gtk_window_get_position(w->window, &p.x, &p.y);
    }
    // Both branches leave p in logical pixels, so one conversion here serves them both.
    resolve_point(c, to_physical(p, scale_of(w)));
  });
}

void inner_position(FacilityHost& host, FacilityCall& c) {
  with_window(host, c, [&](WebWindow* w) {
    Point p;
    // Tested before the GDK window, because asking for the origin below is a round trip to the X
    // server.
    if (host.display_gone()) {
      const GdkRectangle r = last_known_frame(w);
      p = Point{r.x, r.y};
    } else if (GdkWindow* g = gdk_of(w)) {
      // The origin is that of the content area in root coordinates. For a decorated window it
      // therefore lies inside the frame that outer_position reports.
      gdk_window_get_origin(g, &p.x, &p.y);
    }
    resolve_point(c, to_physical(p, scale_of(w)));
  });
}

void inner_size(FacilityHost& host, FacilityCall& c) {
  with_window(host, c, [&](WebWindow* w) {
    Size s;
    // GDK keeps width and height on its own side, so this branch needs no display_gone test,
    // unlike the position in inner_position.
    if (GdkWindow* g = gdk_of(w)) {
      s = {gdk_window_get_width(g), gdk_window_get_height(g)};
    } else if (!host.display_gone()) {
      // Not realized yet: GTK answers the size it means to give the window.
      gtk_window_get_size(w->window, &s.width, &s.height);
    }
    resolve_size(c, to_physical(s, scale_of(w)));
  });
}

void outer_size(FacilityHost& host, FacilityCall& c) {
  with_window(host, c, [&](WebWindow* w) {
    // Includes the window manager's decorations while the display is there, so for a decorated
    // window this is at least as large as inner_size.
    const GdkRectangle r = frame_of(host, w);
    resolve_size(c, to_physical(Size{r.width, r.height}, scale_of(w)));
  });
}

void current_monitor(FacilityHost& host, FacilityCall& c) {
  with_window(host, c, [&](WebWindow* w) {
    GdkWindow* g = gdk_of(w);
    GdkDisplay* d = gtk_widget_get_display(GTK_WIDGET(w->window));
    if (host.display_gone()) {
      // The monitors are GDK's own list; only the window's place would be asked for.
      const GdkRectangle r = last_known_frame(w);
      const int k = scale_of(w);
      // The window's centre decides, scaled up because monitor_at takes physical points. Dividing
      // by 2.0 keeps the half pixel: x 100 and width 401 at scale 2 give 300.5 * 2 = 601.
      const auto at = monitor_at(all_monitors(d), (r.x + r.width / 2.0) * k, (r.y + r.height / 2.0) * k);
      // The index came from all_monitors, which has GDK's order, so it can be handed straight back
      // to GDK. A centre outside every monitor answers null.
      return resolve_monitor(c, at ? gdk_display_get_monitor(d, static_cast<int>(*at)) : nullptr);
    }
    // A window that is not realized is on no monitor yet, and null is answered.
    resolve_monitor(c, g ? gdk_display_get_monitor_at_window(d, g) : nullptr);
  });
}

void primary_monitor(FacilityHost&, FacilityCall& c) {
  // The answer does not depend on a window, so a `label` argument is not looked at. A display
  // without a primary monitor answers null.
  resolve_monitor(c, gdk_display_get_primary_monitor(gdk_display_get_default()));
}

void available_monitors(FacilityHost&, FacilityCall& c) {
  const auto monitors = all_monitors(gdk_display_get_default());
  c.responder->resolve(reply_text([&](json::Writer& w) {
    w.begin_array();
    for (const auto& m : monitors) write_monitor(w, m);
    w.end_array();
  }));
}

void monitor_from_point(FacilityHost&, FacilityCall& c) {
  auto x = arg_number(c.args, "x");
  auto y = arg_number(c.args, "y");
  // A missing coordinate and one of the wrong type are refused alike.
  if (!x || !y || !*x || !*y) return c.responder->reject("invalid argument: expected x and y");
  const auto monitors = all_monitors(gdk_display_get_default());
  // The point is always physical here; unlike set_position, this call reads no `physical`
  // argument. Right and bottom edges lie outside: a monitor at 0 that is 1920 wide holds x 1919
  // but not 1920.
  auto at = monitor_at(monitors, **x, **y);
  if (!at) return c.responder->resolve("null");
  c.responder->resolve(reply_text([&](json::Writer& w) { write_monitor(w, monitors[*at]); }));
}

void cursor_position(FacilityHost&, FacilityCall& c) {
  GdkDisplay* d = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(d));
  Point p;
  GdkScreen* screen = nullptr;
  // Gives logical root coordinates and asks the X server for them, which is why this command's row
  // is refused once the display has gone.
  gdk_device_get_position(pointer, &screen, &p.x, &p.y);
  // The scale is that of the monitor under the pointer, not of the calling window. Without a
  // screen it falls back to 1.
  const int scale =
      screen ? gdk_monitor_get_scale_factor(gdk_display_get_monitor_at_point(d, p.x, p.y)) : 1;
  resolve_point(c, to_physical(p, scale));
}

// Defines one yes/no handler for each flag. The expression is pasted into the lambda, so it has to
// call the window `w`; it is evaluated only once the target window has been found.
#define WINDOW_FLAG(name, expr)                                             \
  void name(FacilityHost& host, FacilityCall& c) {                          \
    with_window(host, c, [&](WebWindow* w) { resolve_bool(c, (expr)); }); \
  }
// Some flags read the window's record, others ask GTK or GDK for the present state. The maximized,
// minimized and fullscreen bits change only when the window manager has acted, so a read right
// after a request may still give the old value. A window is maximizable only if it is resizable as
// well.
WINDOW_FLAG(is_visible, gtk_widget_get_visible(GTK_WIDGET(w->window)))
WINDOW_FLAG(is_focused, gtk_window_is_active(w->window))
WINDOW_FLAG(is_decorated, gtk_window_get_decorated(w->window))
WINDOW_FLAG(is_resizable, w->record.resizable)
WINDOW_FLAG(is_always_on_top, w->record.always_on_top)
WINDOW_FLAG(is_maximized, state_of(w) & GDK_WINDOW_STATE_MAXIMIZED)
WINDOW_FLAG(is_minimized, state_of(w) & GDK_WINDOW_STATE_ICONIFIED)
WINDOW_FLAG(is_fullscreen, state_of(w) & GDK_WINDOW_STATE_FULLSCREEN)
WINDOW_FLAG(is_maximizable, w->record.maximizable && w->record.resizable)
WINDOW_FLAG(is_minimizable, w->record.minimizable)
WINDOW_FLAG(is_closable, w->record.closable)
WINDOW_FLAG(is_enabled, gtk_widget_get_sensitive(GTK_WIDGET(w->window)))
#undef WINDOW_FLAG

void title(FacilityHost& host, FacilityCall& c) {
  with_window(host, c, [&](WebWindow* w) {
    // GTK returns null for a window whose title was never set; the page gets an empty string.
    const char* t = gtk_window_get_title(w->window);
    c.responder->resolve(json::quote(t ? t : ""));
  });
}

void theme(FacilityHost& host, FacilityCall& c) {
  // The theme is one setting for the whole process. The window is looked up only so that an
  // unknown label is refused as in the other commands.
  with_window(host, c, [&](WebWindow*) {
    gboolean dark = FALSE;
    // The variable has to be a gboolean: g_object_get writes an int-sized value through the
    // pointer, more than a C++ bool holds. The closing nullptr ends the argument list.
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    c.responder->resolve(json::quote(dark ? "dark" : "light"));
  });
}

// ---- changing -----------------------------------------------------------------------------

void set_position(FacilityHost& host, FacilityCall& c) {
  with_window(host, c, [&](WebWindow* w) {
    auto p = read_pair(c, "x", "y", scale_of(w));
    // read_pair has already rejected the call, so answering here would be a second answer.
    if (!p) return;
    // Only a request: the window manager moves the window in its own time, so the "null" below
    // does not mean that it has arrived.
    gtk_window_move(w->window, p->x, p->y);
    c.responder->resolve("null");
  });
}

void set_size(FacilityHost& host, FacilityCall& c) {
  with_window(host, c, [&](WebWindow* w) {
    auto s = read_pair(c, "width", "height", scale_of(w));
    if (!s) return;
    // Checked after rounding, so a width of 0.4 has become 0 and is refused. GTK requires both
    // sides to be at least 1.
    if (s->x < 1 || s->y < 1) return c.responder->reject("invalid window size");
    // A window the user cannot resize takes its size request as its size.
    if (!w->record.resizable) gtk_widget_set_size_request(GTK_WIDGET(w->window), s->x, s->y);
    gtk_window_resize(w->window, s->x, s->y);
    c.responder->resolve("null");
  });
}

// A window made hidden is shown by its own page once that is ready: that first showing gives it
// the focus its record asks for, as the window would have taken had it been made visible.
void show(FacilityHost& host, FacilityCall& c) {
  with_window(host, c, [&](WebWindow* w) {
    // The condition is worked out before host.show is entered, so it still sees whether the window
    // had been shown earlier. Later showings pass false and leave the focus where it is.
    host.show(w, !w->shown_before && w->record.focus && w->record.focusable);
    c.responder->resolve("null");
  });
}

void hide(FacilityHost& host, FacilityCall& c) {
  with_window(host, c, [&](WebWindow* w) {
    host.hide(w);
    c.responder->resolve("null");
  });
}

void close(FacilityHost& host, FacilityCall& c) {
  with_window(host, c, [&](WebWindow* w) {
    // Answer first: the caller may be the window that goes away.
    c.responder->resolve("null");
    // Starts the closing, which may wait for the window's page to write. The "null" above
    // therefore means that the request was taken, not that the window has gone.
    close_window(host, w);
  });
}

void set_focus(FacilityHost& host, FacilityCall& c) {
  with_window(host, c, [&](WebWindow* w) {
    // Shows a hidden window as well, and always asks for the focus, whatever the record says.
    host.show(w, true);
    c.responder->resolve("null");
  });
}

void start_dragging(FacilityHost& host, FacilityCall& c) {
  // The responder goes to the host, which answers the call; answering here too would make two
  // answers.
  with_window(host, c, [&](WebWindow* w) { host.start_dragging(w, c.responder); });
}

// Acts on the calling window itself and reads no label, as frame_settled does: a page reports only
// on its own frames.
void frame_painted(FacilityHost& host, FacilityCall& c) {
  host.frame_painted(c.caller);
  c.responder->resolve("null");
}

void frame_settled(FacilityHost& host, FacilityCall& c) { host.frame_settled(c.caller, c.responder); }

void set_ignore_cursor_events(FacilityHost& host, FacilityCall& c) {
  with_window(host, c, [&](WebWindow* w) {
    auto ignore = arg_bool(c.args, "ignore");
    // The outer test catches a value that is not a boolean, the inner one a missing argument.
    // There is no default to fall back on.
    if (!ignore || !*ignore)
      return c.responder->reject("invalid argument `ignore`: expected a boolean");
    if (**ignore) {
      // An empty input region leaves no point of the window that takes the pointer, so events go
      // to what lies beneath. GTK keeps its own copy, so the region can be destroyed right away.
      cairo_region_t* empty = cairo_region_create();
      gtk_widget_input_shape_combine_region(GTK_WIDGET(w->window), empty);
      cairo_region_destroy(empty);
    } else {
      // A null region is not the same as an empty one: it removes the input shape, and the whole
      // window takes the pointer again.
      gtk_widget_input_shape_combine_region(GTK_WIDGET(w->window), nullptr);
    }
    c.responder->resolve("null");
  });
}

void internal_toggle_maximize(FacilityHost& host, FacilityCall& c) {
  with_window(host, c, [&](WebWindow* w) {
    // A window that may not be maximized is left as it is and the call still succeeds, so the page
    // need not check first.
    if (w->record.resizable && w->record.maximizable) {
      if (state_of(w) & GDK_WINDOW_STATE_MAXIMIZED) gtk_window_unmaximize(w->window);
      else gtk_window_maximize(w->window);
    }
    c.responder->resolve("null");
  });
}

// ---- webview ------------------------------------------------------------------------------

void create_webview_window(FacilityHost& host, FacilityCall& c) {
  const json::Value* given = c.args.find("options");
  // The record may come under `options` or as the arguments themselves; a null `options` counts as
  // absent.
  const json::Value& options = given && !given->is_null() ? *given : c.args;
  auto rec = read_window_record(options);
  if (!rec) {
    // A refused record is also announced to the calling window as an event, but only if its label
    // can be read, since the event names the window by it. The call is rejected below in either
    // case.
    if (auto label = arg_string(options, "label"); label && *label) {
      host.emit_now(std::string_view(c.caller->label), events::kWindowCreateFailed,
                    reply_text([&](json::Writer& w) {
                      w.begin_object();
                      w.key("label");
                      w.string(**label);
                      w.key("error");
                      w.string(rec.error());
                      w.end_object();
                    }));
    }
    return c.responder->reject(rec.error());
  }
  rec->create = false;
  auto made = host.create_window(*rec, c.caller);
  if (!made) return c.responder->reject(made.error());
  c.responder->resolve("null");
}

void internal_toggle_devtools(FacilityHost& host, FacilityCall& c) {
  with_window(host, c, [&](WebWindow* w) {
    // A window may have no web view; then nothing is toggled and the call still answers.
    if (WebKitWebInspector* inspector = w->view ? webkit_web_view_get_inspector(w->view) : nullptr) {
      // An inspector in a window of its own is open without being attached, so having a web view
      // is tested too. Either one means open, and the toggle closes it.
      if (webkit_web_inspector_is_attached(inspector) || webkit_web_inspector_get_web_view(inspector))
        webkit_web_inspector_close(inspector);
      else
        webkit_web_inspector_show(inspector);
    }
    c.responder->resolve("null");
  });
}

// Commands marked refused are rejected before their handler runs once the display has gone. The
// others still run then, so a handler that would ask the X server needs either that mark or its
// own display_gone branch, as the position and monitor reads have. The webview reads share the
// window handlers, so webview_size answers exactly what inner_size does.
constexpr FacilityRow kRows[] = {
    {"plugin:window|get_all_windows", std::nullopt, get_all_windows},
    {"plugin:window|scale_factor", std::nullopt, scale_factor},
    {"plugin:window|outer_position", std::nullopt, outer_position},
    {"plugin:window|inner_position", std::nullopt, inner_position},
    {"plugin:window|inner_size", std::nullopt, inner_size},
    {"plugin:window|outer_size", std::nullopt, outer_size},
    {"plugin:window|current_monitor", std::nullopt, current_monitor},
    {"plugin:window|primary_monitor", std::nullopt, primary_monitor},
    {"plugin:window|available_monitors", std::nullopt, available_monitors},
    {"plugin:window|monitor_from_point", std::nullopt, monitor_from_point},
    {"plugin:window|cursor_position", std::nullopt, cursor_position, WithoutDisplay::refused},
    {"plugin:window|set_position", std::nullopt, set_position, WithoutDisplay::refused},
    {"plugin:window|set_size", std::nullopt, set_size, WithoutDisplay::refused},
    {"plugin:window|show", std::nullopt, show, WithoutDisplay::refused},
    {"plugin:window|hide", std::nullopt, hide, WithoutDisplay::refused},
    {"plugin:window|close", std::nullopt, close},
    {"plugin:window|set_focus", std::nullopt, set_focus, WithoutDisplay::refused},
    {"plugin:window|start_dragging", std::nullopt, start_dragging, WithoutDisplay::refused},
    {"plugin:window|frame_painted", std::nullopt, frame_painted},
    {"plugin:window|frame_settled", std::nullopt, frame_settled, WithoutDisplay::refused},
    {"plugin:window|set_ignore_cursor_events", std::nullopt, set_ignore_cursor_events, WithoutDisplay::refused},
    {"plugin:window|internal_toggle_maximize", std::nullopt, internal_toggle_maximize, WithoutDisplay::refused},
    {"plugin:window|is_visible", std::nullopt, is_visible},
    {"plugin:window|is_focused", std::nullopt, is_focused},
    {"plugin:window|is_decorated", std::nullopt, is_decorated},
    {"plugin:window|is_resizable", std::nullopt, is_resizable},
    {"plugin:window|is_always_on_top", std::nullopt, is_always_on_top},
    {"plugin:window|is_maximized", std::nullopt, is_maximized},
    {"plugin:window|is_minimized", std::nullopt, is_minimized},
    {"plugin:window|is_fullscreen", std::nullopt, is_fullscreen},
    {"plugin:window|is_maximizable", std::nullopt, is_maximizable},
    {"plugin:window|is_minimizable", std::nullopt, is_minimizable},
    {"plugin:window|is_closable", std::nullopt, is_closable},
    {"plugin:window|is_enabled", std::nullopt, is_enabled},
    {"plugin:window|title", std::nullopt, title},
    {"plugin:window|theme", std::nullopt, theme},
    {"plugin:webview|create_webview_window", std::nullopt, create_webview_window, WithoutDisplay::refused},
    {"plugin:webview|get_all_webviews", std::nullopt, get_all_windows},
    {"plugin:webview|webview_position", std::nullopt, inner_position},
    {"plugin:webview|webview_size", std::nullopt, inner_size},
    {"plugin:webview|internal_toggle_devtools", std::nullopt, internal_toggle_devtools, WithoutDisplay::refused},
};

}  // namespace

// Finds the window a call is about: the one named by `label`, or the caller when there is no
// label. Null means that the call has already been rejected, for a label that is not a string or
// one that no window has, so the caller must just return.
WebWindow* target_window(FacilityHost& host, FacilityCall& c) {
  auto label = arg_string(c.args, "label");
  if (!label) {
    c.responder->reject(label.error());
    return nullptr;
  }
  if (!*label) return c.caller;
  WebWindow* w = host.find(**label);
  if (!w) c.responder->reject(window_not_found(**label));
  return w;
}

// The table is static and constant, so the span stays valid for the life of the program.
std::span<const FacilityRow> window_facility_rows() { return kRows; }

}  // namespace mirvane::shell
