// GtkShell: the drawing of transparent views.
//
// Without acceleration, WebKitGTK 2.50 keeps a transparent view in a backing store that blends
// each repaint over its previous content (WebKit bug 319864, fixed upstream after 2.50; this
// file can go once the engine the program is built on has the fix): glass turns dark and opaque
// in the shape of every repainted box. A snapshot of the view is rendered whole into a new
// transparent buffer by the web process, so it is right. For a transparent view the shell
// (portable/fresh_frames.h says what is shown when):
//
// - hears each repaint of the engine as the invalidation of the view's window that the engine
//   makes for it, and asks the web process for a picture of the whole view then;
// - holds the view's frame (its window's updates frozen) while that picture is on its way, when
//   a picture is shown already, so the repaint reaches the screen once, with its picture;
// - lets the engine draw its store as ever, then paints the latest picture over it, alpha
//   included, when that fits the view;
// - leaves the page alone while it loads, and pictures it once it has loaded;
// - for a window that takes the pointer only where its page draws (EngineOptions::
//   input_where_drawn), gives it the input shape of each picture it keeps
//   (portable/drawn_shape.h).
//
// Main thread. A picture that cannot be taken, or does not come within kHoldMs, leaves the
// engine's store shown, as without this: the hold ends, and the picture shown before, older
// than the repaint, gives way to the store. One whose answer has not come within kGiveUpMs is
// given up, so that a web process that never answers cannot keep the view from asking again.
#include <cairo.h>

#include <algorithm>
#include <memory>

#include "shell/gtk_shell.h"
#include "shell/window_rules.h"

namespace mirvane::shell {

namespace {

// The longest a repaint waits for its picture: a web process that is slow to answer shows the
// engine's own frame rather than none.
constexpr guint kHoldMs = 100;
// The longest a picture is waited for at all; a snapshot takes a few tens of milliseconds, and
// one not back in a second is taken for lost.
constexpr guint kGiveUpMs = 1000;

void thaw(FreshView& f) {
  if (GdkWindow* held = std::exchange(f.held, nullptr)) {
    gdk_window_thaw_updates(held);
    g_object_unref(held);
  }
}

void stop_waiting(FreshView& f) {
  if (f.wait_timeout) g_source_remove(f.wait_timeout);
  f.wait_timeout = 0;
}

FreshFrames::Size view_size(GtkWidget* view) {
  const int scale = gtk_widget_get_scale_factor(view);
  return {gtk_widget_get_allocated_width(view) * scale,
          gtk_widget_get_allocated_height(view) * scale};
}

FreshFrames::Size surface_size(cairo_surface_t* s) {
  if (!s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return {};
  return {cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)};
}

// Which window a view's GdkWindow belongs to, for the invalidation handler (which gets only the
// GdkWindow): looked up by label and serial, so a window that has gone is never reached.
struct ViewOf {
  std::weak_ptr<GtkShell> shell;
  std::string label;
  std::uint64_t serial;
};
constexpr const char* kViewOf = "mirvane-fresh-view";

}  // namespace

FreshView::~FreshView() {
  stop_waiting(*this);
  thaw(*this);
  if (picture) cairo_surface_destroy(picture);
}

struct FreshDraw {
  static WebWindow* window_of(GdkWindow* gw) {
    auto* of = static_cast<ViewOf*>(g_object_get_data(G_OBJECT(gw), kViewOf));
    auto shell = of ? of->shell.lock() : nullptr;
    WebWindow* w = shell ? shell->find(of->label, of->serial) : nullptr;
    return w && w->fresh && w->view ? w : nullptr;
  }

  // Every invalidation of the view's window: the engine's repaints, GTK's own (a resize, an
  // expose) and the shell's redraws for a picture, which are not repaints.
  static void on_invalidate(GdkWindow* gw, cairo_region_t*) {
    WebWindow* w = window_of(gw);
    if (!w || w->fresh->own_redraw) return;
    FreshView& f = *w->fresh;
    const auto r = f.policy.repainted(view_size(GTK_WIDGET(w->view)));
    if (r.hold && !f.held) {
      f.held = GDK_WINDOW(g_object_ref(gw));
      gdk_window_freeze_updates(gw);
    }
    if (r.ask) w->shell->take_fresh_picture(w);
  }

  // The shell's own redraw: what the view shows changed, and no repaint of the engine's.
  static void redraw(WebWindow* w) {
    w->fresh->own_redraw = true;
    gtk_widget_queue_draw(GTK_WIDGET(w->view));
    w->fresh->own_redraw = false;
  }

  // Waits for the picture `ticket`: late after kHoldMs, given up after kGiveUpMs.
  static void wait_for(WebWindow* w, FreshFrames::Ticket ticket, bool already_late) {
    FreshView& f = *w->fresh;
    stop_waiting(f);
    struct Pending {
      std::weak_ptr<GtkShell> shell;
      std::string label;
      std::uint64_t serial;
      FreshFrames::Ticket ticket;
      bool already_late;
    };
    f.wait_timeout = g_timeout_add_full(
        G_PRIORITY_DEFAULT, already_late ? kGiveUpMs - kHoldMs : kHoldMs,
        [](gpointer data) -> gboolean {
          const auto* p = static_cast<Pending*>(data);
          auto shell = p->shell.lock();
          WebWindow* pw = shell ? shell->find(p->label, p->serial) : nullptr;
          if (!pw || !pw->fresh) return G_SOURCE_REMOVE;
          FreshView& pf = *pw->fresh;
          pf.wait_timeout = 0;  // this source ends here
          if (!p->already_late) {
            thaw(pf);
            if (pf.policy.late(p->ticket)) redraw(pw);
            wait_for(pw, p->ticket, true);
          } else if (pf.policy.lost(p->ticket)) {
            shell->take_fresh_picture(pw);
          }
          return G_SOURCE_REMOVE;
        },
        new Pending{w->shell->weak_from_this(), w->label, w->serial, ticket, already_late},
        [](gpointer data) { delete static_cast<Pending*>(data); });
  }

  static void on_realize(GtkWidget* view, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    GdkWindow* gw = gtk_widget_get_window(view);
    if (!gw || g_object_get_data(G_OBJECT(gw), kViewOf)) return;
    g_object_set_data_full(G_OBJECT(gw), kViewOf,
                           new ViewOf{w->shell->weak_from_this(), w->label, w->serial},
                           [](gpointer p) { delete static_cast<ViewOf*>(p); });
    gdk_window_set_invalidate_handler(gw, &FreshDraw::on_invalidate);
  }

  // A load starts: the page before is pictured no more (its picture stays on the screen until
  // the engine's next paint, as the page itself would), and the new one is not pictured until it
  // has loaded (portable/fresh_frames.h says why). No redraw is asked for here: a view drawn
  // before its web process has a store for it waits for one, half a second at worst.
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    FreshView& f = *w->fresh;
    if (event == WEBKIT_LOAD_STARTED) {
      f.policy.loading(true);
      stop_waiting(f);
      thaw(f);
    } else if (event == WEBKIT_LOAD_FINISHED && f.policy.loading(false)) {
      w->shell->take_fresh_picture(w);
    }
  }

  // The window takes the pointer where the picture it shows from now on has something drawn.
  // The same shape again asks nothing of the X server.
  static void follow_drawn_shape(WebWindow* w) {
    FreshView& f = *w->fresh;
    cairo_surface_t* p = f.picture;
    if (!p || cairo_surface_get_type(p) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(p) != CAIRO_FORMAT_ARGB32)
      return;
    cairo_surface_flush(p);
    auto shape = drawn_shape(cairo_image_surface_get_data(p), cairo_image_surface_get_width(p),
                             cairo_image_surface_get_height(p), cairo_image_surface_get_stride(p),
                             gtk_widget_get_scale_factor(GTK_WIDGET(w->view)));
    if (f.input_shape == shape) return;
    cairo_region_t* region = cairo_region_create();
    for (const ShapeRect& r : shape) {
      const cairo_rectangle_int_t rect{r.x, r.y, r.width, r.height};
      cairo_region_union_rectangle(region, &rect);
    }
    gtk_widget_input_shape_combine_region(GTK_WIDGET(w->window), region);
    cairo_region_destroy(region);
    f.input_shape = std::move(shape);
  }

  // After the engine drew its store: the picture over it.
  static gboolean on_draw(GtkWidget* view, cairo_t* cr, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    FreshView& f = *w->fresh;
    if (f.policy.drawn(view_size(view)) == FreshFrames::Show::Picture) paint_frame(cr, f.picture);
    return FALSE;
  }
};

void GtkShell::attach_fresh_frames(WebWindow* w) {
  w->fresh = std::make_unique<FreshView>();
  w->fresh->input_where_drawn =
      std::find(engine_.input_where_drawn.begin(), engine_.input_where_drawn.end(), w->label) !=
      engine_.input_where_drawn.end();
  g_signal_connect_after(w->view, "realize", G_CALLBACK(&FreshDraw::on_realize), w);
  if (gtk_widget_get_realized(GTK_WIDGET(w->view))) FreshDraw::on_realize(GTK_WIDGET(w->view), w);
  g_signal_connect_after(w->view, "draw", G_CALLBACK(&FreshDraw::on_draw), w);
  g_signal_connect(w->view, "load-changed", G_CALLBACK(&FreshDraw::on_load_changed), w);
}

void GtkShell::take_fresh_picture(WebWindow* w) {
  // Nothing is drawn once the X server has gone, and a picture's shape would be sent to it.
  if (display_gone()) return;
  const FreshFrames::Ticket ticket = w->fresh->policy.asked();
  FreshDraw::wait_for(w, ticket, false);
  struct Taking {
    std::weak_ptr<GtkShell> shell;
    std::string label;
    std::uint64_t serial;
    FreshFrames::Ticket ticket;
  };
  webkit_web_view_get_snapshot(
      w->view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
      static_cast<WebKitSnapshotOptions>(WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND |
                                         WEBKIT_SNAPSHOT_OPTIONS_INCLUDE_SELECTION_HIGHLIGHTING),
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Taking> t(static_cast<Taking*>(data));
        cairo_surface_t* picture =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        auto shell = t->shell.lock();
        WebWindow* w = shell ? shell->find(t->label, t->serial) : nullptr;
        if (!w || !w->fresh || shell->display_gone()) {
          if (picture) cairo_surface_destroy(picture);
          return;
        }
        FreshView& f = *w->fresh;
        GtkWidget* view = GTK_WIDGET(w->view);
        const auto taken = picture ? f.policy.taken(t->ticket, surface_size(picture), view_size(view))
                                   : f.policy.failed(t->ticket);
        if (taken.keep) {
          // The engine answers device pixels at a device scale of 1; the view draws in logical
          // pixels.
          const int scale = gtk_widget_get_scale_factor(view);
          cairo_surface_set_device_scale(picture, scale, scale);
          if (f.picture) cairo_surface_destroy(f.picture);
          f.picture = std::exchange(picture, nullptr);
          if (f.input_where_drawn) FreshDraw::follow_drawn_shape(w);
        }
        if (picture) cairo_surface_destroy(picture);
        if (!taken.current) return;  // the hold and the wait are a newer picture's
        stop_waiting(f);
        if (taken.redraw) FreshDraw::redraw(w);
        if (taken.ask) shell->take_fresh_picture(w);
        thaw(f);
      },
      new Taking{weak_from_this(), w->label, w->serial, ticket});
}

}  // namespace mirvane::shell
