#include "shell/window_rules.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "fsutil/fsutil.h"
#include "shell/portable/geometry.h"

namespace mirvane::shell {

namespace {

// What the window is called and how X-level tools (and the tests) tell it apart: WM_WINDOW_ROLE
// carries the label.
void apply_identity(GtkWindow* window, const manifest::WindowRecord& rec) {
  gtk_window_set_title(window, rec.title.c_str());
  gtk_widget_set_name(GTK_WIDGET(window), rec.label.c_str());
  gtk_window_set_role(window, rec.label.c_str());
}

// A transparent window needs an RGBA visual to be see-through under a compositor.
void apply_look(GtkWindow* window, const manifest::WindowRecord& rec) {
  if (rec.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen))
      gtk_widget_set_visual(GTK_WIDGET(window), rgba);
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  }
  gtk_window_set_decorated(window, rec.decorations);
}

void apply_size(GtkWindow* window, const manifest::WindowRecord& rec) {
  const int width = round_half_up(rec.width);
  const int height = round_half_up(rec.height);
  if (rec.resizable) {
    gtk_window_set_default_size(window, width, height);
  } else {
    // A GTK window that the user cannot resize takes its request as its size.
    gtk_widget_set_size_request(GTK_WIDGET(window), width, height);
  }
  gtk_window_set_resizable(window, rec.resizable);
  if (!rec.min_width && !rec.min_height && !rec.max_width && !rec.max_height) return;
  GdkGeometry geo{};
  int mask = 0;
  if (rec.min_width || rec.min_height) {
    geo.min_width = static_cast<int>(rec.min_width.value_or(1));
    geo.min_height = static_cast<int>(rec.min_height.value_or(1));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (rec.max_width || rec.max_height) {
    geo.max_width = static_cast<int>(rec.max_width.value_or(G_MAXSHORT));
    geo.max_height = static_cast<int>(rec.max_height.value_or(G_MAXSHORT));
    mask |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(window, nullptr, &geo, static_cast<GdkWindowHints>(mask));
}

// How the window manager treats it: stacking, taskbar, focus, closing, workspaces.
void apply_behaviour(GtkWindow* window, const manifest::WindowRecord& rec) {
  gtk_window_set_keep_above(window, rec.always_on_top);
  gtk_window_set_keep_below(window, rec.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, rec.skip_taskbar);
  gtk_window_set_accept_focus(window, rec.focusable);
  gtk_window_set_focus_on_map(window, rec.focus && rec.focusable);
  gtk_window_set_deletable(window, rec.closable);
  if (rec.visible_on_all_workspaces) gtk_window_stick(window);
}

void apply_placement(GtkWindow* window, const manifest::WindowRecord& rec) {
  if (rec.x && rec.y) {
    gtk_window_move(window, static_cast<int>(*rec.x), static_cast<int>(*rec.y));
  } else if (rec.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  if (rec.fullscreen) gtk_window_fullscreen(window);
  if (rec.maximized) gtk_window_maximize(window);
}

}  // namespace

void apply_window_rules(GtkWindow* window, const manifest::WindowRecord& rec) {
  apply_identity(window, rec);
  apply_look(window, rec);
  apply_size(window, rec);
  apply_behaviour(window, rec);
  apply_placement(window, rec);
}

// Once realized: the window manager's functions the record takes away (with GDK_FUNC_ALL set,
// the other bits name the functions to remove).
void restrict_wm_functions(GtkWindow* window, const manifest::WindowRecord& rec) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gw) return;
  int functions = GDK_FUNC_ALL;
  if (!rec.maximizable || !rec.resizable) functions |= GDK_FUNC_MAXIMIZE;
  if (!rec.minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (!rec.closable) functions |= GDK_FUNC_CLOSE;
  if (functions != GDK_FUNC_ALL)
    gdk_window_set_functions(gw, static_cast<GdkWMFunction>(functions));
}

namespace {

struct PngReader {
  std::string_view data;
  std::size_t at = 0;
};

cairo_status_t read_png(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  if (r->data.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data.data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

FrameContext frame_context_of(GtkWindow* window, std::string digest) {
  GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(GTK_WIDGET(window)));
  return FrameContext{gtk_widget_get_scale_factor(GTK_WIDGET(window)), gdk_window_get_width(root),
                      gdk_window_get_height(root), std::move(digest)};
}

LoadedFrame load_startup_frame(const std::filesystem::path& path, const FrameContext& now) {
  LoadedFrame out;
  auto bytes = fsutil::read_file_bytes(path);
  if (!bytes) return out;  // none yet: a first run, or the cache was cleared
  auto refuse = [&](LoadedFrame::State state, std::string why) {
    out.state = state;
    out.why = std::move(why);
    return out;
  };
  auto text = png_text(*bytes, kFrameKeyword);
  if (!text) return refuse(LoadedFrame::State::Ignored, text.error());
  auto header = parse_frame_header(*text);
  if (!header) return refuse(LoadedFrame::State::Ignored, header.error());
  if (auto why = frame_mismatch(*header, now); !why.empty())
    return refuse(LoadedFrame::State::NotShown, why);
  PngReader reader{*bytes};
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(&read_png, &reader);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return refuse(LoadedFrame::State::Ignored, "the picture cannot be decoded");
  }
  if (cairo_image_surface_get_width(image) != header->width * header->scale ||
      cairo_image_surface_get_height(image) != header->height * header->scale) {
    cairo_surface_destroy(image);
    return refuse(LoadedFrame::State::Ignored, "the picture does not fit the window");
  }
  cairo_surface_set_device_scale(image, header->scale, header->scale);
  out.state = LoadedFrame::State::Shown;
  out.image = image;
  out.header = *header;
  return out;
}

void place_as_frame(GtkWindow* window, const FrameHeader& header, bool resizable) {
  gtk_window_set_position(window, GTK_WIN_POS_NONE);
  gtk_window_move(window, header.x, header.y);
  if (resizable) {
    gtk_window_set_default_size(window, header.width, header.height);
  } else {
    gtk_widget_set_size_request(GTK_WIDGET(window), header.width, header.height);
  }
}

void paint_frame(cairo_t* cr, cairo_surface_t* image) {
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

#ifdef MIRVANE_TEST_HOOKS
bool trace_startup() {
  static const bool on = g_getenv("MIRVANE_TRACE_STARTUP") != nullptr;
  return on;
}

void trace(const char* what, const std::string& label) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  std::fprintf(stderr, "mirvane-trace %s %s %lld\n", what, label.c_str(),
               static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
}
#endif

}  // namespace mirvane::shell
