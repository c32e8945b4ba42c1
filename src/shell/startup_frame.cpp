// GtkShell: the start-up frame of one window (the dock). The web process needs several hundred
// milliseconds after the map before the page's first paint; a native picture of the window's
// last settled frame fills that gap, so the window shows its content as soon as it maps.
//
// - Before the window is shown: the stored frame is read, checked and decoded; when it matches
//   (same settings digest, scale factor and screen) the window is placed and sized as the frame
//   was, and the frame is drawn over the view (replacing its pixels, alpha included) on every
//   draw until the page reports its first paint ("plugin:window|frame_painted"), or 10 s at
//   most. Anything else (no frame, a damaged one, another setting) starts as without one.
// - While the window shows the picture, pointer input on the view is swallowed: nothing reacts
//   and nothing hovers, as on any picture; the dock is live a few hundred milliseconds later.
// - When the page reports it has settled ("plugin:window|frame_settled"), the visible region of
//   the view is snapshot with its transparency and stored with its header (portable/
//   startup_frame.h) as <local data>/startup/<label>.png, through a temporary file and a rename.
// Main thread. A frame that cannot be read or written is logged on standard error, never fatal.
#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "fsutil/fsutil.h"
#include "shell/gtk_shell.h"
#include "shell/portable/startup_frame.h"
#include "shell/window_rules.h"

// Last: Xlib's macros clash with names in the headers above.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace mirvane::shell {

namespace {

constexpr guint kFrameLongestMs = 10000;

// The launcher's picture stays no longer than the picture itself: an area the view has not
// drawn yet (a resize) must not show an old frame.
void clear_x_background(GtkWidget* window) {
  GdkWindow* gw = gtk_widget_get_window(window);
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return;
  XSetWindowBackgroundPixmap(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw), 0 /* None */);
}

void log_frame(const std::string& text) { std::fprintf(stderr, "startup frame: %s\n", text.c_str()); }

cairo_status_t write_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Replaces whatever the view drew with the picture, so the window shows exactly the frame.
gboolean draw_frame(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* w = static_cast<WebWindow*>(data);
  if (!w->startup_frame) return FALSE;
#ifdef MIRVANE_TEST_HOOKS
  if (!w->hooks.traced_frame) trace_startup_event("frame", w->label);
  w->hooks.traced_frame = true;
#endif
  paint_frame(cr, w->startup_frame);
  return FALSE;
}

}  // namespace

std::optional<std::filesystem::path> GtkShell::startup_frame_path() const {
  if (!frame_options_) return std::nullopt;
  auto local = folder(Folder::LocalData);
  if (!local) return std::nullopt;
  return *local / "startup" / (frame_options_->label + ".png");
}

std::optional<std::string> GtkShell::read_settings_document() const {
  auto data = folder(Folder::AppData);
  if (!data || !frame_options_) return std::nullopt;
  auto bytes = fsutil::read_file_bytes(*data / frame_options_->settings_file);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

BoxLook GtkShell::settings_look() const { return box_look(read_settings_document().value_or("")); }

void GtkShell::prepare_startup_frame(WebWindow* w) {
  if (!frame_options_ || w->label != frame_options_->label) return;
  auto path = startup_frame_path();
  if (!path) return;
  LoadedFrame frame = load_startup_frame(
      *path, frame_context_of(w->window, settings_digest(read_settings_document())));
  switch (frame.state) {
    case LoadedFrame::State::Absent: return;
    case LoadedFrame::State::Ignored: return log_frame("ignored " + path->string() + ": " + frame.why);
    case LoadedFrame::State::NotShown: return log_frame("not shown: " + frame.why);
    case LoadedFrame::State::Shown: break;
  }
  w->startup_frame = frame.image;
  // Where and as large as the frame was: the page puts the window back in the same place, so
  // the picture and the live view coincide.
  place_as_frame(w->window, frame.header, w->record.resizable);
  show_startup_frame(w);
}

void GtkShell::adopt_startup_frame(WebWindow* w, cairo_surface_t* image) {
  w->startup_frame = image;
  w->frame_as_background = true;
#ifdef MIRVANE_TEST_HOOKS
  w->hooks.traced_frame = true;  // the launcher has drawn it already
#endif
  show_startup_frame(w);
}

void GtkShell::show_startup_frame(WebWindow* w) {
  g_signal_connect_after(w->window, "draw", G_CALLBACK(&draw_frame), w);

  struct Pending {
    GtkShell* shell;
    std::string label;
    std::uint64_t serial;
  };
  w->startup_frame_timeout = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kFrameLongestMs,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        if (WebWindow* pw = p->shell->find(p->label, p->serial)) {
          pw->startup_frame_timeout = 0;
          if (pw->startup_frame) log_frame("the page did not paint in time; showing the view");
          p->shell->drop_startup_frame(pw);
        }
        return G_SOURCE_REMOVE;
      },
      new Pending{this, w->label, w->serial}, [](gpointer data) { delete static_cast<Pending*>(data); });
}

void GtkShell::attach_view_after_frame(WebWindow* w) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w->window));
  GdkFrameClock* clock = gw ? gdk_window_get_frame_clock(gw) : nullptr;
  if (!clock) return attach_view(w);
  struct Pending {
    GtkShell* shell;
    std::string label;
    std::uint64_t serial;
    gulong handler = 0;
  };
  auto* pending = new Pending{this, w->label, w->serial};
  pending->handler = g_signal_connect_data(
      clock, "after-paint",
      G_CALLBACK(+[](GdkFrameClock* clock, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        g_signal_handler_disconnect(clock, p->handler);  // frees `p`
      }),
      pending,
      [](gpointer data, GClosure*) {
        // Runs once, when the handler goes: after the first paint, or with the window.
        auto* p = static_cast<Pending*>(data);
        gdk_display_flush(gdk_display_get_default());
        p->shell->queue_.post([shell = p->shell->shared_from_this(), label = p->label, serial = p->serial] {
          if (WebWindow* pw = shell->find(label, serial)) shell->attach_view(pw);
        });
        delete p;
      },
      GConnectFlags(0));
  gtk_widget_queue_draw(GTK_WIDGET(w->window));
}

void GtkShell::drop_startup_frame(WebWindow* w) {
  if (w->startup_frame_timeout) {
    g_source_remove(w->startup_frame_timeout);
    w->startup_frame_timeout = 0;
  }
  if (!w->startup_frame) return;
#ifdef MIRVANE_TEST_HOOKS
  trace_startup_event("live", w->label);
#endif
  cairo_surface_destroy(w->startup_frame);
  w->startup_frame = nullptr;
  if (w->frame_as_background) clear_x_background(GTK_WIDGET(w->window));
  w->frame_as_background = false;
  gtk_widget_queue_draw(GTK_WIDGET(w->window));
}

void GtkShell::frame_painted(WebWindow* w) { drop_startup_frame(w); }

void GtkShell::frame_settled(WebWindow* w, std::shared_ptr<Responder> done) {
  if (!frame_options_ || w->label != frame_options_->label || !w->view) return done->resolve("null");
  struct Taking {
    std::weak_ptr<GtkShell> shell;
    std::string label;
    std::uint64_t serial;
    std::shared_ptr<Responder> done;
  };
  auto* taking = new Taking{weak_from_this(), w->label, w->serial, std::move(done)};
  webkit_web_view_get_snapshot(
      w->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Taking> t(static_cast<Taking*>(data));
        GError* error = nullptr;
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        auto shell = t->shell.lock();
        WebWindow* w = shell ? shell->find(t->label, t->serial) : nullptr;
        if (!surface || !w) {
          std::string why = error ? error->message : "the window is gone";
          if (error) g_error_free(error);
          if (surface) cairo_surface_destroy(surface);
          return t->done->reject("cannot take the window's picture: " + why);
        }
        auto stored = shell->store_startup_frame(w, surface);
        cairo_surface_destroy(surface);
        if (!stored) {
          log_frame("not stored: " + stored.error());
          return t->done->reject(stored.error());
        }
        t->done->resolve("null");
      },
      taking);
}

Result<void> GtkShell::store_startup_frame(WebWindow* w, cairo_surface_t* surface) {
  // The picture's place and size would be asked of the server, which has gone since the page
  // asked for it.
  if (display_gone()) return make_error(kDisplayGone);
  auto path = startup_frame_path();
  if (!path) return make_error("no cache folder");
  FrameHeader h;
  gtk_window_get_size(w->window, &h.width, &h.height);
  GdkRectangle frame{};
  if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w->window))) gdk_window_get_frame_extents(gw, &frame);
  h.x = frame.x;
  h.y = frame.y;
  FrameContext now = frame_context_of(w->window, settings_digest(read_settings_document()));
  h.scale = now.scale;
  h.screen_width = now.screen_width;
  h.screen_height = now.screen_height;
  h.settings_digest = now.settings_digest;
  // The picture must be of the whole window at its scale; a view that does not fill the window
  // (mid-resize) makes a frame that would not fit.
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(surface, &sx, &sy);
  const int pw = static_cast<int>(cairo_image_surface_get_width(surface));
  const int ph = static_cast<int>(cairo_image_surface_get_height(surface));
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE || pw != h.width * h.scale ||
      ph != h.height * h.scale)
    return make_error("the picture does not cover the window");
  std::string png;
  if (cairo_surface_write_to_png_stream(surface, &write_png, &png) != CAIRO_STATUS_SUCCESS)
    return make_error("cannot encode the picture");
  auto file = png_with_text(png, kFrameKeyword, format_frame_header(h));
  if (!file) return make_error(file.error());
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  if (ec) return make_error("cannot create " + path->parent_path().string() + ": " + ec.message());
  const std::filesystem::path tmp = path->string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(file->data(), static_cast<std::streamsize>(file->size()));
    out.close();
    if (!out) {
      std::filesystem::remove(tmp, ec);
      return make_error("cannot write " + tmp.string());
    }
  }
  std::filesystem::rename(tmp, *path, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return make_error("cannot replace " + path->string());
  }
  return {};
}

}  // namespace mirvane::shell
