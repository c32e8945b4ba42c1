// GtkShell: its windows (made from records, one concern per step), their views, event delivery
// and the signal handlers of windows and views.
#include "shell/gtk_shell.h"

#include <algorithm>

#include "common/events.h"
#include "fsutil/file_list.h"
#include "fsutil/fsutil.h"
#include "json/write.h"
#include "shell/bridge_script.h"
#include "shell/compat.h"
#include "shell/edit_menus.h"
#include "shell/facilities/dialogs.h"
#include "shell/portable/geometry.h"
#include "shell/window_closing.h"
#include "shell/window_guards.h"
#include "shell/window_rules.h"

// Last: Xlib's macros clash with names in the headers above.
#include <gdk/gdkx.h>

namespace mirvane::shell {

namespace {

// "index.html?x" -> app://localhost/index.html?x; absolute addresses stay as they are.
std::string page_uri(const std::string& url) {
  if (url.find("://") != std::string::npos) return url;
  std::string path = url;
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  return std::string(kAppOrigin) + "/" + path;
}

Folder folder_of(manifest::BaseFolder base) {
  switch (base) {
    case manifest::BaseFolder::AppData: return Folder::AppData;
    case manifest::BaseFolder::LocalData: return Folder::LocalData;
    case manifest::BaseFolder::Resource: break;
  }
  return Folder::Resource;
}

}  // namespace

bool is_app_origin(const char* uri) {
  if (!uri) return false;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  bool ok = scheme && host && g_ascii_strcasecmp(scheme, "app") == 0 &&
            g_ascii_strcasecmp(host, "localhost") == 0 && g_uri_get_port(parsed) == -1 &&
            !g_uri_get_userinfo(parsed);
  g_uri_unref(parsed);
  return ok;
}

GtkShell::GtkShell(manifest::AppContext context, std::vector<Facility> facilities,
                   InvokeHandler handler, EngineOptions engine, std::string key)
    : context_(std::move(context)),
      facilities_(std::move(facilities)),
      handler_(std::move(handler)),
      engine_(engine),
      key_(std::move(key)),
      env_(current_folder_environment()) {}

GtkShell::~GtkShell() {
  if (screen_ && monitors_watch_) {
    g_signal_handler_disconnect(screen_, monitors_watch_);
    g_signal_handler_disconnect(screen_, size_watch_);
  }
  for (guint watch : end_signal_watches_) g_source_remove(watch);
  if (settings_) g_object_unref(settings_);
  if (web_context_) g_object_unref(web_context_);
}

bool GtkShell::has_facility(Facility f) const {
  for (Facility g : facilities_)
    if (g == f) return true;
  return false;
}

const manifest::Identity& GtkShell::identity() const { return context_.manifest.identity; }

const Opener& GtkShell::opener() const { return opener_; }

Result<void> GtkShell::start() {
  std::vector<std::filesystem::path> roots;
  for (const auto& root : context_.manifest.security.local_file_roots) {
    auto base = folder(folder_of(root.base));
    if (!base) continue;
    roots.push_back(root.below.empty() ? *base : *base / root.below);
  }
  file_scope_ = std::make_unique<LocalFileScope>(std::move(roots));

  // Web storage of the app origin lives with the application's own data, so it survives
  // restarts; without a resolvable folder WebKit's default location is used.
  WebKitWebsiteDataManager* data = nullptr;
  auto app_data = folder(Folder::AppData);
  auto local_data = folder(Folder::LocalData);
  if (app_data && local_data) {
    std::string d = (*app_data / "webview").string();
    std::string c = (*local_data / "webview").string();
    data = webkit_website_data_manager_new("base-data-directory", d.c_str(),
                                           "base-cache-directory", c.c_str(), nullptr);
  } else {
    data = webkit_website_data_manager_new(nullptr);
  }
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // The program's own piece of every web process (src/web_process): out of the program's process
  // group and slow to end on a signal, so that Ctrl+C in a terminal or a session that signals
  // every process leaves the pages alive to write what they hold while the program quits.
  if (env_.program)
    if (auto folder = find_web_process_folder(*env_.program))
      webkit_web_context_set_web_extensions_directory(web_context_, folder->c_str());
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  settings_ = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(
      settings_, engine_.hardware_acceleration ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                     : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings_, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings_, FALSE);
#ifdef MIRVANE_TEST_HOOKS
  webkit_settings_set_enable_developer_extras(settings_, TRUE);
#endif

  setup_schemes();
  setup_automation();
  watch_monitors();
  watch_end_signals();
  return {};
}

Result<std::filesystem::path> GtkShell::folder(Folder which) const {
  return resolve_folder(which, env_);
}

Result<Autostart> GtkShell::autostart() const {
  auto dir = resolve_autostart_folder(env_);
  if (!dir) return make_error(dir.error());
  if (!env_.program) return make_error(std::string(kUnknownPath));
  return Autostart(*dir, context_.manifest.identity.product_name, *env_.program);
}

// ---- windows ---------------------------------------------------------------------------------

WebWindow* GtkShell::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

WebWindow* GtkShell::find(std::string_view label, std::uint64_t serial) {
  WebWindow* w = find(label);
  return w && w->serial == serial ? w : nullptr;
}

std::vector<std::string> GtkShell::labels() {
  std::vector<std::string> out;
  for (const auto& info : windows()) out.push_back(info.label);
  return out;
}

namespace {

void apply_icon(GtkWindow* window, const manifest::WindowIcon& icon) {
  const auto pixels = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height);
  if (icon.width <= 0 || icon.rgba.size() < pixels * 4) return;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               icon.width, icon.height, icon.width * 4, nullptr,
                                               nullptr);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

std::string created_notice(std::string_view label) {
  return reply_text([&](json::Writer& w) {
    w.begin_object();
    w.key("label");
    w.string(label);
    w.end_object();
  });
}

std::string failed_notice(std::string_view label, std::string_view error) {
  return reply_text([&](json::Writer& w) {
    w.begin_object();
    w.key("label");
    w.string(label);
    w.key("error");
    w.string(error);
    w.end_object();
  });
}

}  // namespace

Result<WebWindow*> GtkShell::create_window(const manifest::WindowRecord& rec, WebWindow* creator) {
  auto refuse = [&](const std::string& error) {
    if (creator)
      emit_now(creator->label, events::kWindowCreateFailed, failed_notice(rec.label, error));
    return make_error(error);
  };
  if (rec.label.empty()) return refuse("missing window label");
  if (find(rec.label))
    return refuse("a window with the label \"" + rec.label + "\" already exists");

  auto owned = std::make_unique<WebWindow>();
  WebWindow* w = owned.get();
  w->shell = this;
  w->label = rec.label;
  w->serial = next_serial_++;
  w->record = rec;
  // The launcher may have put this window on screen already, made by the same rules.
  const bool adopted = early_ && early_->window && early_->label == rec.label;
  if (adopted) {
    w->window = std::exchange(early_->window, nullptr);
    cairo_surface_t* frame = std::exchange(early_->frame, nullptr);
    if (frame) adopt_startup_frame(w, frame);
  } else {
    w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    apply_window_rules(w->window, rec);
  }
  apply_icon(w->window, context_.default_icon);
  if (std::ranges::find(engine_.boxes_keep_off, rec.label) != engine_.boxes_keep_off.end())
    keep_boxes_off(w->window);
  if (!adopted) prepare_startup_frame(w);
  windows_.emplace(rec.label, std::move(owned));
  hub_.add_window(rec.label);

  gtk_widget_realize(GTK_WIDGET(w->window));
  restrict_wm_functions(w->window, rec);
  if (rec.visible && !gtk_widget_get_visible(GTK_WIDGET(w->window)))
    gtk_widget_show(GTK_WIDGET(w->window));
  w->shown_before = gtk_widget_get_visible(GTK_WIDGET(w->window));
  attach_window_signals(w);
  if (gtk_widget_get_mapped(GTK_WIDGET(w->window))) {
    // Its map went by before the shell was there to see it.
    w->hooks.traced_map = adopted;
    window_mapped(w);
  } else {
    attach_view_when_shown(w);
  }
  refresh_snapshot();

  if (creator) emit_now(creator->label, events::kWindowCreated, created_notice(rec.label));
  return w;
}

// The view comes once the window is mapped (or at once for a hidden one): starting the web
// engine is the slow part of a window, and the window, transparent until its page paints, need
// not wait for it. A window manager that never maps it still gets the view soon.
void GtkShell::attach_view_when_shown(WebWindow* w) {
  if (!w->record.visible) return attach_view(w);
  struct Pending {
    GtkShell* shell;
    std::string label;
    std::uint64_t serial;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 300,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        if (WebWindow* pw = p->shell->find(p->label, p->serial); pw && !pw->view)
          p->shell->attach_view(pw);
        return G_SOURCE_REMOVE;
      },
      new Pending{this, w->label, w->serial},
      [](gpointer data) { delete static_cast<Pending*>(data); });
}

void GtkShell::attach_view(WebWindow* w) {
  if (w->view) return;
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  std::vector<LinkHandling> links;
  for (Facility f : facilities_) {
    if (f == Facility::Opener) links.push_back(LinkHandling::Opener);
    if (f == Facility::ProcessShell) links.push_back(LinkHandling::ProcessShell);
  }
  std::string source = bridge_script(key_, w->label, links);
  const std::string allow = std::string(kAppOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kBridgeHandler,
                                                                         nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::mirvane",
                   G_CALLBACK(&GtkShell::on_script_message), w);

  const auto alone = [this](std::string_view label) {
    return std::find(engine_.own_web_process.begin(), engine_.own_web_process.end(), label) !=
           engine_.own_web_process.end();
  };
  WebKitWebView* related = nullptr;
  if (engine_.share_web_process && !alone(w->label)) {
    for (auto& [l, other] : windows_) {
      if (other.get() == w || !other->view || alone(l)) continue;
      related = other->view;
      break;
    }
  }
  const bool sound = std::find(engine_.sound_unasked.begin(), engine_.sound_unasked.end(),
                               w->label) != engine_.sound_unasked.end();
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
      "autoplay", sound ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND, nullptr);
  GObject* view_obj;
  if (related) {
    view_obj = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                     "user-content-manager", ucm, "settings", settings_,
                                     "website-policies", policies,
                                     "is-controlled-by-automation", automation_, nullptr));
  } else {
    view_obj = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                     "user-content-manager", ucm, "settings", settings_,
                                     "website-policies", policies,
                                     "is-controlled-by-automation", automation_, nullptr));
  }
  g_object_unref(policies);
  g_object_unref(ucm);
  w->view = WEBKIT_WEB_VIEW(view_obj);
  if (w->record.transparent) {
    GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(w->view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  gtk_widget_show(GTK_WIDGET(w->view));
  attach_view_signals(w);
  webkit_web_view_load_uri(w->view, page_uri(w->record.url).c_str());
}

void GtkShell::window_destroyed(WebWindow* w) {
  // The rest of the teardown may still emit focus or load signals; they must not reach `w`.
  g_signal_handlers_disconnect_by_data(w->window, w);
  drop_startup_frame(w);
  if (w->view) {
    g_signal_handlers_disconnect_by_data(w->view, w);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(w->view), w);
  }
  std::string label = w->label;
  hub_.remove_window(label);
  windows_.erase(label);
  refresh_snapshot();
  // The process ends with its last window.
  if (windows_.empty()) quit(exit_code_);
}

void GtkShell::drop_early_window() {
  if (!early_) return;
  if (early_->frame) cairo_surface_destroy(early_->frame);
  if (early_->window) gtk_widget_destroy(GTK_WIDGET(early_->window));
  early_.reset();
}

void GtkShell::refresh_snapshot() {
  std::vector<WindowInfo> snap;
  snap.reserve(windows_.size());
  for (auto& [label, w] : windows_) {
    WindowInfo info;
    info.label = label;
    if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w->window)))
      if (GDK_IS_X11_WINDOW(gw)) info.native_id = gdk_x11_window_get_xid(gw);
    info.visible = gtk_widget_get_visible(GTK_WIDGET(w->window));
    info.always_on_top = w->record.always_on_top;
    snap.push_back(std::move(info));
  }
  std::lock_guard lock(snapshot_mu_);
  snapshot_ = std::move(snap);
}

// ---- events ----------------------------------------------------------------------------------

namespace {

// Every event reaches its page through this one function body, the event and its payload text
// as its arguments. A script spelling out each payload was a new source each time, and the web
// process keeps every source it compiled, with its code, for as long as its page lives: up to some
// 16 MiB per web process, of settings and palettes documents sent over and over.
constexpr const char* kDeliverBody =
    "if (window.__mirvaneDeliver) window.__mirvaneDeliver(event, payload);";

// Whether a text can be a GVariant string: UTF-8 without a NUL.
bool variant_text(std::string_view s) {
  return s.find('\0') == std::string_view::npos &&
         g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr);
}

}  // namespace

void GtkShell::deliver(const EventDelivery& d) {
  WebWindow* w = find(d.label);
  if (!w || !w->view) return;
  if (!variant_text(d.event) || !variant_text(d.payload_json)) {
    // A text that is not UTF-8 (a file name's bytes) cannot be a GVariant string; a script's
    // literal carries it as before.
    std::string script = "window.__mirvaneDeliver&&window.__mirvaneDeliver(" +
                         json::quote(d.event) + "," + json::quote(d.payload_json) + ")";
    webkit_web_view_evaluate_javascript(w->view, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return;
  }
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&b, "{sv}", "event", g_variant_new_string(d.event.c_str()));
  g_variant_builder_add(&b, "{sv}", "payload", g_variant_new_string(d.payload_json.c_str()));
  // The engine reads the arguments without taking the floating reference, which a call left
  // floating kept for good: a payload's size for every event.
  GVariant* args = g_variant_ref_sink(g_variant_builder_end(&b));
  webkit_web_view_call_async_javascript_function(w->view, kDeliverBody, -1, args, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
  g_variant_unref(args);
}

void GtkShell::emit_now(std::optional<std::string_view> target, std::string_view event,
                        std::string_view payload) {
  for (const auto& d : hub_.emit(target, event, payload)) deliver(d);
}

void GtkShell::emit(std::string_view event, std::string payload_json) {
  queue_.post([self = shared_from_this(), event = std::string(event),
               payload = std::move(payload_json)] { self->emit_now(std::nullopt, event, payload); });
}

void GtkShell::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  queue_.post([self = shared_from_this(), label = std::string(label), event = std::string(event),
               payload = std::move(payload_json)] {
    self->emit_now(std::string_view(label), event, payload);
  });
}

void GtkShell::run_script(std::string_view label, std::string script) {
  queue_.post([self = shared_from_this(), label = std::string(label), script = std::move(script)] {
    WebWindow* w = self->find(label);
    if (!w) return;
    if (self->hub_.is_loaded(label)) {
      webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    } else {
      w->hooks.pending_scripts.push_back(script);
    }
  });
}

void GtkShell::page_load_changed(WebWindow* w, WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_STARTED) {
    hub_.page_started(w->label);
  } else if (event == WEBKIT_LOAD_FINISHED) {
    w->hooks.page_loaded = true;
    std::string label = w->label;
    std::uint64_t serial = w->serial;
    for (const auto& d : hub_.page_finished(label)) {
      if (!find(label, serial)) return;
      deliver(d);
    }
    auto scripts = std::move(w->hooks.pending_scripts);
    w->hooks.pending_scripts.clear();
    for (const auto& s : scripts)
      webkit_web_view_evaluate_javascript(w->view, s.c_str(), -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
  }
}

// ---- signals ---------------------------------------------------------------------------------

// The GTK and WebKit signal handlers of a window; each gets its WebWindow as data.
struct ShellSignals {
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    w->shell->page_load_changed(w, event);
  }

  static void on_view_close(WebKitWebView*, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    gtk_widget_destroy(GTK_WIDGET(w->window));
  }

  // While the window shows its start-up frame the page beneath is not the one pictured: the
  // pointer reaches nothing, as on a picture.
  static gboolean on_pointer_while_frame(GtkWidget*, GdkEvent*, gpointer data) {
    return static_cast<WebWindow*>(data)->startup_frame ? TRUE : FALSE;
  }

  // The view got a new size: a pointer that is no longer over it leaves it, so the page drops
  // its hover. (The engine keeps the hover of the pointer's last place over the view when the
  // view shrinks away from it; the server's own crossing events do not always reach it, as when
  // the dock fits itself to its bar right after it was first laid out under the pointer.)
  static void on_view_resized(GtkWidget*, GdkRectangle* a, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    if (a->width == w->pointer.width && a->height == w->pointer.height) return;
    w->pointer.width = a->width;
    w->pointer.height = a->height;
    // Once the window manager and the server have the new size: the pointer's place in the
    // window is read then.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer p) -> gboolean {
          auto* ref = static_cast<WindowRef*>(p);
          if (WebWindow* pw = ref->shell->find(ref->label, ref->serial)) leave_if_pointer_outside(pw);
          return G_SOURCE_REMOVE;
        },
        new WindowRef{w->shell, w->label, w->serial},
        [](gpointer p) { delete static_cast<WindowRef*>(p); });
  }

  // A window hidden under the pointer leaves the pointer; shown again, the engine puts back the
  // hover of the pointer's last place over the view, so the leave is given again then when the
  // pointer is elsewhere.
  static void on_window_hide(GtkWidget*, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    if (!w->view) return;
    send_leave(w);
    w->pointer.left_when_hidden = true;
  }

  struct WindowRef {
    GtkShell* shell;
    std::string label;
    std::uint64_t serial;
  };

  static void leave_if_pointer_outside(WebWindow* w) {
    // The pointer's place is asked of the X server, which may have gone meanwhile.
    if (!w->view || w->shell->display_gone()) return;
    GtkWidget* view = GTK_WIDGET(w->view);
    GdkWindow* gw = gtk_widget_get_window(view);
    if (!gw || !gtk_widget_get_mapped(view)) return;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gw)));
    int x = 0, y = 0;
    gdk_window_get_device_position(gw, pointer, &x, &y, nullptr);
    GtkAllocation a;
    gtk_widget_get_allocation(view, &a);
    if (x < 0 || y < 0 || x >= a.width || y >= a.height) send_leave(w);
  }

  // A leave event just outside the view's corner, as the engine turns one into its last mouse
  // move: the page's hover ends as if the pointer had left by itself.
  static void send_leave(WebWindow* w) {
    GtkWidget* view = GTK_WIDGET(w->view);
    GdkWindow* gw = gtk_widget_get_window(view);
    if (!gw) return;
    GdkEvent* ev = gdk_event_new(GDK_LEAVE_NOTIFY);
    ev->crossing.window = GDK_WINDOW(g_object_ref(gw));
    ev->crossing.send_event = TRUE;
    ev->crossing.time = GDK_CURRENT_TIME;
    ev->crossing.x = -1;
    ev->crossing.y = -1;
    ev->crossing.mode = GDK_CROSSING_NORMAL;
    ev->crossing.detail = GDK_NOTIFY_ANCESTOR;
    gdk_event_set_device(ev, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gw))));
    gtk_widget_event(view, ev);
    gdk_event_free(ev);
  }

  static gboolean on_button_press(GtkWidget*, GdkEventButton* ev, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    if (w->startup_frame) return TRUE;
    if (ev->type == GDK_BUTTON_PRESS) {
      w->press = PressState{true, ev->button, static_cast<gint>(ev->x_root),
                            static_cast<gint>(ev->y_root), ev->time};
    }
    return FALSE;
  }

  // One xrandr change may bring both of the screen's signals: they make one notice, sent once
  // GDK has taken in the new monitors (the monitor calls then answer anew).
  static void on_screen_changed(GdkScreen*, gpointer data) {
    auto* shell = static_cast<GtkShell*>(data);
    if (shell->monitors_notice_pending_) return;
    shell->monitors_notice_pending_ = true;
    g_idle_add(
        [](gpointer p) -> gboolean {
          auto* self = static_cast<GtkShell*>(p);
          self->monitors_notice_pending_ = false;
          self->emit_now(std::nullopt, events::kMonitorsChanged, "{}");
          return G_SOURCE_REMOVE;
        },
        shell);
  }

  static gboolean on_focus_change(GtkWidget*, GdkEventFocus* ev, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    if (!ev->in && focus_held_by_own_popup(w->window)) return FALSE;
    w->shell->emit_now(std::string_view(w->label), events::kWindowFocus,
                       ev->in ? "{\"focused\":true}" : "{\"focused\":false}");
    return FALSE;
  }

  static gboolean on_key_press(GtkWidget*, GdkEventKey* ev, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    if (!w->view || !w->record.zoom_hotkeys_enabled || !(ev->state & GDK_CONTROL_MASK))
      return FALSE;
    double zoom = webkit_web_view_get_zoom_level(w->view);
    switch (ev->keyval) {
      case GDK_KEY_plus:
      case GDK_KEY_equal:
      case GDK_KEY_KP_Add: zoom = std::min(zoom * 1.1, 5.0); break;
      case GDK_KEY_minus:
      case GDK_KEY_KP_Subtract: zoom = std::max(zoom / 1.1, 0.2); break;
      case GDK_KEY_0:
      case GDK_KEY_KP_0: zoom = 1.0; break;
      default: return FALSE;
    }
    webkit_web_view_set_zoom_level(w->view, zoom);
    return TRUE;
  }

  // The engine's own menu (Back, Reload, Inspect Element, Open Frame in New Window) belongs to a
  // browser: on any page of ours, or a page in its frame, a right click does what that page does
  // with it, or nothing, but in a field the user types in, where it opens the field's editing
  // menu (edit_menus.h). The engine asks here only for a right click the page did not take.
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    return make_edit_menu(menu, hit, w->shell->settings_look(), w->label) ? FALSE : TRUE;
  }

  // A <select>'s pop-up is the engine's own GTK menu: it takes the settings' theme, as the
  // shell's boxes do, and the engine goes on to show it.
  static gboolean on_option_menu(WebKitWebView*, WebKitOptionMenu*, GdkEvent*, GdkRectangle*, gpointer data) {
    apply_box_theme(static_cast<WebWindow*>(data)->shell->settings_look());
    return FALSE;
  }

  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    if (!w->shell->has_facility(Facility::Dialogs)) return FALSE;
    auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
    webkit_script_dialog_ref(dialog);
    // The program's name, as on the boxes the pages ask for (facility_calls.cpp says why).
    const std::string& title = w->shell->identity().product_name;
    std::string message = webkit_script_dialog_get_message(dialog);
    const BoxLook look = w->shell->settings_look();
    if (type == WEBKIT_SCRIPT_DIALOG_ALERT) {
      show_message(w->window, title, message, MessageKind::Info, look, [dialog] {
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
      });
    } else {
      w->page_dialogs.add(show_confirm(w->window, title, message, look, [dialog](bool ok) {
        webkit_script_dialog_confirm_set_confirmed(dialog, ok);
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
      }));
    }
    return TRUE;
  }

  // Files dropped on a window with drag-and-drop enabled become notices with their paths; the page
  // does not see them as an HTML drop.
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    if (!w->drag.hovering) {
      w->drag.hovering = true;
      w->shell->emit_now(std::string_view(w->label), events::kWindowFileHover, "{}");
    }
    return FALSE;
  }

  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    // GTK sends a leave right before a drop too; the drop handler clears the flag first.
    if (w->drag.hovering && !w->drag.drop_pending) {
      w->drag.hovering = false;
      w->shell->emit_now(std::string_view(w->label), events::kWindowFileCancel, "{}");
    }
  }

  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* ctx, gint, gint, guint time,
                               gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    GdkAtom uris = gdk_atom_intern_static_string("text/uri-list");
    bool has_uris = false;
    for (GList* t = gdk_drag_context_list_targets(ctx); t; t = t->next)
      if (GDK_POINTER_TO_ATOM(t->data) == uris) has_uris = true;
    if (!has_uris) return FALSE;
    w->drag.drop_pending = true;
    gtk_drag_get_data(widget, ctx, uris, time);
    g_signal_stop_emission_by_name(widget, "drag-drop");
    return TRUE;
  }

  static void on_drag_data(GtkWidget* widget, GdkDragContext* ctx, gint, gint,
                           GtkSelectionData* sel, guint, guint time, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    if (!w->drag.drop_pending) return;
    w->drag.drop_pending = false;
    w->drag.hovering = false;
    std::string payload = reply_text([&](json::Writer& j) {
      j.begin_object();
      j.key("paths");
      j.begin_array();
      // The list's bytes as sent, read as the clipboard's file lists are: GTK's own reading stops
      // at the first NUL, which some file managers put between entries.
      const gint length = gtk_selection_data_get_length(sel);
      if (const guchar* bytes = gtk_selection_data_get_data(sel); bytes && length > 0) {
        const std::string_view list(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        for (const std::string& path : fsutil::decode_uri_list(list)) {
          // The page is given text: a path that is not UTF-8 cannot be named to it.
          if (fsutil::is_valid_utf8(path)) j.string(path);
        }
      }
      j.end_array();
      j.end_object();
    });
    gtk_drag_finish(ctx, TRUE, FALSE, time);
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    w->shell->emit_now(std::string_view(w->label), events::kWindowFileDrop, payload);
  }

  static void on_window_destroy(GtkWidget*, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    w->shell->window_destroyed(w);
  }

  static gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    w->shell->window_mapped(w);
    if (w->view && w->pointer.left_when_hidden) {
      w->pointer.left_when_hidden = false;
      leave_if_pointer_outside(w);
    }
    return FALSE;
  }

  static gboolean on_view_draw(GtkWidget*, cairo_t*, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    w->shell->view_drawn(w);
    return FALSE;
  }

};

// The screen's monitors and size: a monitor plugged, unplugged or switched off, a new mode.
void GtkShell::watch_monitors() {
  screen_ = gdk_screen_get_default();
  if (!screen_) return;
  monitors_watch_ = g_signal_connect(screen_, "monitors-changed",
                                     G_CALLBACK(&ShellSignals::on_screen_changed), this);
  size_watch_ = g_signal_connect(screen_, "size-changed",
                                 G_CALLBACK(&ShellSignals::on_screen_changed), this);
}

void GtkShell::attach_window_signals(WebWindow* w) {
  g_signal_connect(w->window, "focus-in-event", G_CALLBACK(&ShellSignals::on_focus_change), w);
  g_signal_connect(w->window, "focus-out-event", G_CALLBACK(&ShellSignals::on_focus_change), w);
  g_signal_connect(w->window, "key-press-event", G_CALLBACK(&ShellSignals::on_key_press), w);
  g_signal_connect(w->window, "map-event", G_CALLBACK(&ShellSignals::on_map_event), w);
  g_signal_connect(w->window, "destroy", G_CALLBACK(&ShellSignals::on_window_destroy), w);
  g_signal_connect(w->window, "hide", G_CALLBACK(&ShellSignals::on_window_hide), w);
  guard_window_close(*this, w);
}

void GtkShell::attach_view_signals(WebWindow* w) {
  // Before the view's other handlers, and each of its own lets them run (returns FALSE): its
  // draw handler, connected after the engine's, paints the picture over the store the engine
  // has just drawn, so the shell's own draw handler below sees the view as it is shown.
  if (w->record.transparent && engine_.fresh_frames) attach_fresh_frames(w);
  g_signal_connect(w->view, "load-changed", G_CALLBACK(&ShellSignals::on_load_changed), w);
  g_signal_connect(w->view, "close", G_CALLBACK(&ShellSignals::on_view_close), w);
  g_signal_connect(w->view, "button-press-event", G_CALLBACK(&ShellSignals::on_button_press), w);
  for (const char* pointer : {"button-release-event", "motion-notify-event", "scroll-event",
                              "enter-notify-event"})
    g_signal_connect(w->view, pointer, G_CALLBACK(&ShellSignals::on_pointer_while_frame), w);
  g_signal_connect(w->view, "script-dialog", G_CALLBACK(&ShellSignals::on_script_dialog), w);
  g_signal_connect(w->view, "context-menu", G_CALLBACK(&ShellSignals::on_context_menu), w);
  g_signal_connect(w->view, "show-option-menu", G_CALLBACK(&ShellSignals::on_option_menu), w);
  g_signal_connect_after(w->view, "size-allocate", G_CALLBACK(&ShellSignals::on_view_resized), w);
  g_signal_connect_after(w->view, "draw", G_CALLBACK(&ShellSignals::on_view_draw), w);
  attach_page_recovery(w);
  watch_page_keys(w);
  if (w->record.drag_drop_enabled) {
    g_signal_connect(w->view, "drag-motion", G_CALLBACK(&ShellSignals::on_drag_motion), w);
    g_signal_connect(w->view, "drag-leave", G_CALLBACK(&ShellSignals::on_drag_leave), w);
    g_signal_connect(w->view, "drag-drop", G_CALLBACK(&ShellSignals::on_drag_drop), w);
    g_signal_connect(w->view, "drag-data-received", G_CALLBACK(&ShellSignals::on_drag_data), w);
  }
}

}  // namespace mirvane::shell
