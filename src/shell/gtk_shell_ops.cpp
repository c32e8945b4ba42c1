// GtkShell: the AppHandle operations, window moves and the shell's start (ShellBuilder::run).
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <future>
#include <thread>
#include <utility>

#include "common/display_loss.h"
#include "common/thread.h"
#include "shell/facilities/dialogs.h"
#include "shell/gtk_shell.h"
#include "shell/invoke_key.h"
#include "shell/window_closing.h"
#include "shell/window_rules.h"

#include <glib-unix.h>

// Last: Xlib's macros (Always, None, ...) clash with names in the headers above.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace mirvane::shell {

namespace {

Error no_window(std::string_view label) { return make_error(window_not_found(label)); }

// The display's loss ends the program with GDK's own code for it, as it did before the quit.
constexpr int kDisplayLostExit = 1;

}  // namespace

#ifdef MIRVANE_TEST_HOOKS
void trace_startup_event(const char* what, const std::string& label) {
  if (trace_startup()) trace(what, label);
}
#endif

namespace {

guint32 server_time(GtkWindow* window) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window));
  if (gw && GDK_IS_X11_WINDOW(gw)) return gdk_x11_get_server_time(gw);
  return GDK_CURRENT_TIME;
}

}  // namespace

template <typename T>
T GtkShell::on_main_wait(std::function<T()> fn) {
  if (on_main_thread()) return fn();
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  queue_.post([promise, fn = std::move(fn)]() mutable { promise->set_value(fn()); });
  return future.get();
}

void GtkShell::window_mapped(WebWindow* w) {
  refresh_snapshot();
  // A map read just before the X server went: presenting asks the server's time, which never
  // comes, and a view would be drawn for it.
  if (display_gone()) return;
  if (std::exchange(w->activate_when_mapped, false))
    gtk_window_present_with_time(w->window, server_time(w->window));
  if (!w->view && w->startup_frame) {
    // Starting the engine holds the main loop for a while: the picture goes on screen first.
    attach_view_after_frame(w);
  } else if (!w->view) {
    // After this turn of the loop, so the map is reported before the engine starts.
    queue_.post([self = shared_from_this(), label = w->label, serial = w->serial] {
      if (WebWindow* pw = self->find(label, serial)) self->attach_view(pw);
    });
  }
#ifdef MIRVANE_TEST_HOOKS
  if (!w->hooks.traced_map && trace_startup()) trace("mapped", w->label);
#endif
  w->hooks.traced_map = true;
}

void GtkShell::view_drawn(WebWindow* w) {
#ifdef MIRVANE_TEST_HOOKS
  if (w->hooks.page_loaded && !w->hooks.traced_paint && trace_startup()) {
    w->hooks.traced_paint = true;
    trace("painted", w->label);
  }
#endif
}

bool GtkShell::on_main_thread() const { return queue_.on_owner_thread(); }

void GtkShell::run_on_main(std::function<void()> fn) { queue_.post(std::move(fn)); }

void GtkShell::spawn_task(std::function<void()> fn) { tasks_.spawn(std::move(fn)); }

bool GtkShell::has_window(std::string_view label) {
  std::string l(label);
  return on_main_wait<bool>([this, l] { return find(l) != nullptr; });
}

std::vector<WindowInfo> GtkShell::windows() {
  std::lock_guard lock(snapshot_mu_);
  return snapshot_;
}

void GtkShell::show(WebWindow* w, bool activate) {
  if (display_gone()) return;
  w->shown_before = true;
  if (activate) {
    // Presenting a window that is not mapped yet only maps it, and a window manager may give no
    // focus on the map (Openbox gives none to a window left out of the taskbar).
    w->activate_when_mapped = !gtk_widget_get_mapped(GTK_WIDGET(w->window));
    if (!gtk_widget_get_visible(GTK_WIDGET(w->window))) gtk_widget_show(GTK_WIDGET(w->window));
    gtk_window_present_with_time(w->window, server_time(w->window));
  } else {
    const gboolean focus_on_map = gtk_window_get_focus_on_map(w->window);
    gtk_window_set_focus_on_map(w->window, FALSE);
    gtk_widget_show(GTK_WIDGET(w->window));
    gtk_window_set_focus_on_map(w->window, focus_on_map);
  }
  refresh_snapshot();
}

void GtkShell::hide(WebWindow* w) {
  if (display_gone()) return;
  w->activate_when_mapped = false;
  gtk_widget_hide(GTK_WIDGET(w->window));
  refresh_snapshot();
}

void GtkShell::listen(std::string_view label, std::string_view event) { hub_.listen(label, event); }

void GtkShell::unlisten(std::string_view label, std::string_view event) {
  hub_.unlisten(label, event);
}

Result<void> GtkShell::focus_window(std::string_view label) {
  std::string l(label);
  return on_main_wait<Result<void>>([this, l]() -> Result<void> {
    WebWindow* w = find(l);
    if (!w) return no_window(l);
    if (display_gone()) return make_error(kDisplayGone);
    show(w, true);
    return {};
  });
}

Result<void> GtkShell::show_window(std::string_view label, bool activate) {
  std::string l(label);
  return on_main_wait<Result<void>>([this, l, activate]() -> Result<void> {
    WebWindow* w = find(l);
    if (!w) return no_window(l);
    if (display_gone()) return make_error(kDisplayGone);
    show(w, activate);
    return {};
  });
}

Result<void> GtkShell::hide_window(std::string_view label) {
  std::string l(label);
  return on_main_wait<Result<void>>([this, l]() -> Result<void> {
    WebWindow* w = find(l);
    if (!w) return no_window(l);
    if (display_gone()) return make_error(kDisplayGone);
    hide(w);
    return {};
  });
}

Result<void> GtkShell::set_focusable(std::string_view label, bool focusable) {
  std::string l(label);
  return on_main_wait<Result<void>>([this, l, focusable]() -> Result<void> {
    WebWindow* w = find(l);
    if (!w) return no_window(l);
    if (display_gone()) return make_error(kDisplayGone);
    w->record.focusable = focusable;
    gtk_window_set_accept_focus(w->window, focusable);
    return {};
  });
}

Result<void> GtkShell::set_always_on_top(std::string_view label, bool on) {
  std::string l(label);
  return on_main_wait<Result<void>>([this, l, on]() -> Result<void> {
    WebWindow* w = find(l);
    if (!w) return no_window(l);
    if (display_gone()) return make_error(kDisplayGone);
    w->record.always_on_top = on;
    gtk_window_set_keep_above(w->window, on);
    refresh_snapshot();
    return {};
  });
}

Result<void> GtkShell::request_close(std::string_view label) {
  queue_.post([self = shared_from_this(), l = std::string(label)] {
    if (WebWindow* w = self->find(l)) close_window(*self, w);
  });
  return {};
}

void GtkShell::quit() {
  queue_.post([self = shared_from_this()] { self->quit_writing_pages(); });
}

void GtkShell::quit_program(WebWindow* closed_from_outside) {
  quit_writing_pages(closed_from_outside);
}

bool GtkShell::ending() {
  return on_main_wait<bool>([this] { return ending_ || pages_lost_ || quitting_; });
}

void GtkShell::quit_writing_pages(WebWindow* outside) {
  if (ending_) return;
  ending_ = true;
  const int code = pages_lost_ ? kPagesLostExit : display_lost_ ? kDisplayLostExit : 0;
  quit_when_written(*this, [code] { end_process(code); }, outside);
}

namespace {

// The shell whose quit a lost display starts (one at a time in a process; tests make several).
std::weak_ptr<GtkShell>& shell_of_the_display() {
  static auto* shell = new std::weak_ptr<GtkShell>();
  return *shell;
}

void on_bus_closed(GDBusConnection*, gboolean, GError*, gpointer) {
  std::fprintf(stderr, "The session bus went away: Mirvane carries on without it\n");
}

// Once the X server has gone, GTK's frame clock would go on laying out, painting and placing every
// window by itself, and that reaches X: a window GTK centres reads the pointer to find its monitor,
// which on the dead connection frees what the server never sent. Every toplevel's clock stops, as
// GDK stops one while its window waits to be mapped (and one made later starts stopped, and is
// never mapped). Run from inside the call that met the loss, so that the rest of its frame does not
// run either. Goes with GTK 3, as does the call.
void stop_drawing() {
  GList* toplevels = gdk_screen_get_toplevel_windows(gdk_screen_get_default());
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  for (GList* l = toplevels; l; l = l->next)
    gdk_window_freeze_toplevel_updates_libgtk_only(GDK_WINDOW(l->data));
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_list_free(toplevels);
}

// The quit after the display's loss is bounded by its own waits (window_closing.h), which the main
// loop keeps. A main loop held inside some call on the dead connection would keep the process, and
// the one-program claim with it, for good: whatever holds it, the process ends this long after the
// loss, with the code of the loss.
constexpr unsigned kDisplayLostLongestMs = kQuitLongestMs + kQuitLateStartMs;

void end_after_the_display_is_lost() {
  (void)start_detached_thread({}, [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(kDisplayLostLongestMs));
    std::fprintf(stderr, "The pages did not all answer within %u ms of the display's loss: Mirvane ends\n",
                 kDisplayLostLongestMs);
    end_process(kDisplayLostExit);
  });
}

}  // namespace

bool GtkShell::display_gone() const { return mirvane::display_lost(); }

// Ended from outside (`kill`, the session's end, Ctrl+C or a hang-up in a terminal): without a
// handler the signal ends the process where it stands and the pages never write what they hold.
// The same bounded quitting as the program's own Exit instead, and no further signal cuts it
// short: a session that ends sends more than one (systemd's SIGHUP right after its SIGTERM), and
// so does a terminal that closes (its shell passes on the hang-up to its job, and the kernel sends
// the terminal's foreground group another as that shell ends). Only SIGKILL ends the process at
// once. The web processes keep the pages alive for the second the quit needs (src/web_process).
//
// Two more ends come with a session's: its bus and its display. GDBus's shared connection to the
// session bus raises SIGTERM in the process when the bus goes (its exit-on-close, on by default);
// GVfs and WebKit make that connection at the start. It is held with that off for the program's
// life: the program needs no bus (each media query connects on its own), and a closed connection
// kept as the shared one also stops the libraries from making another with it on. The X server's
// end would end the process at once (common/display_loss.h); guarded, it quits as a signal
// makes it quit.
void GtkShell::watch_end_signals() {
  struct Watch {
    GtkShell* shell;
    int signo;
  };
  for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
    end_signal_watches_.push_back(g_unix_signal_add_full(
        G_PRIORITY_HIGH, signo,
        [](gpointer data) -> gboolean {
          auto* watch = static_cast<Watch*>(data);
          watch->shell->end_signalled(watch->signo);
          return G_SOURCE_CONTINUE;
        },
        new Watch{this, signo}, [](gpointer data) { delete static_cast<Watch*>(data); }));
  }

  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        // No bus to reach: none can end the program either.
        GDBusConnection* bus = g_bus_get_finish(result, nullptr);
        if (!bus) return;
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        g_signal_connect(bus, "closed", G_CALLBACK(&on_bus_closed), nullptr);
        // The reference stays: the shared connection is this one for the life of the process.
      },
      nullptr);

  shell_of_the_display() = weak_from_this();
  if (GdkDisplay* display = gdk_display_get_default(); display && GDK_IS_X11_DISPLAY(display)) {
    guard_display_loss(
        GDK_DISPLAY_XDISPLAY(display),
        [](void*) {
          stop_drawing();
          end_after_the_display_is_lost();
          // Inside Xlib: the quit starts from the main loop, before anything else it has.
          g_idle_add_full(
              G_PRIORITY_HIGH,
              [](gpointer) -> gboolean {
                if (auto shell = shell_of_the_display().lock()) shell->display_lost();
                return G_SOURCE_REMOVE;
              },
              nullptr, nullptr);
        },
        nullptr);
  }
}

void GtkShell::end_signalled(int signo) {
  if (ending_signal_ != 0) {
    std::fprintf(stderr, "%s while the pages write what they hold: Mirvane ends once they have\n",
                 strsignal(signo));
    return;
  }
  ending_signal_ = signo;
  std::fprintf(stderr, "%s: the pages write what they hold, then Mirvane ends\n", strsignal(signo));
  quit_writing_pages();
}

void GtkShell::display_lost() {
  std::fprintf(stderr, "The display went away: the pages write what they hold, then Mirvane ends\n");
  display_lost_ = true;
  quit_writing_pages();
}

Result<void> GtkShell::move_resize_physical(std::string_view label, int x, int y, int w, int h) {
  std::string l(label);
  return on_main_wait<Result<void>>([this, l, x, y, w, h]() -> Result<void> {
    WebWindow* win = find(l);
    if (!win) return no_window(l);
    if (display_gone()) return make_error(kDisplayGone);
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(win->window));
    if (!gw || !GDK_IS_X11_WINDOW(gw)) return make_error(no_native_handle(l));
    GdkDisplay* display = gdk_window_get_display(gw);
    if (!win->record.resizable) {
      // A window the user cannot resize has its size fixed in its size hints (and in GTK's
      // request): the window manager would refuse any other size, and GTK would size it back.
      const int s = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(win->window)));
      gtk_widget_set_size_request(GTK_WIDGET(win->window), std::max(w, 1) / s, std::max(h, 1) / s);
      GdkGeometry fixed{};
      fixed.min_width = fixed.max_width = std::max(w, 1) / s;
      fixed.min_height = fixed.max_height = std::max(h, 1) / s;
      gdk_window_set_geometry_hints(gw, &fixed, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    }
    gdk_x11_display_error_trap_push(display);
    // Straight to X in physical pixels: no activation, no restacking.
    XMoveResizeWindow(GDK_DISPLAY_XDISPLAY(display), gdk_x11_window_get_xid(gw), x, y,
                      static_cast<unsigned>(std::max(w, 1)), static_cast<unsigned>(std::max(h, 1)));
    int code = gdk_x11_display_error_trap_pop(display);
    if (code != 0) return make_error(x_error_moving(code, l));
    return {};
  });
}

std::optional<std::vector<std::filesystem::path>> GtkShell::open_dialog(
    std::string_view parent_label, const DialogOptions& options) {
  using Out = std::optional<std::vector<std::filesystem::path>>;
  assert(!on_main_thread() && "open_dialog waits for the main loop: call it from a task");
  if (on_main_thread()) return std::nullopt;
  auto promise = std::make_shared<std::promise<Out>>();
  auto future = promise->get_future();
  queue_.post([self = shared_from_this(), l = std::string(parent_label), options, promise] {
    if (self->display_gone()) return promise->set_value(std::nullopt);
    WebWindow* w = self->find(l);
    auto dialog = show_open_dialog(w ? w->window : nullptr, options, OpenTarget::Files,
                                   self->settings_look(),
                                   [promise](Out paths) { promise->set_value(std::move(paths)); });
    if (w) w->page_dialogs.add(std::move(dialog));
  });
  return future.get();
}

std::optional<std::filesystem::path> GtkShell::save_dialog(std::string_view parent_label,
                                                           const DialogOptions& options) {
  using Out = std::optional<std::filesystem::path>;
  assert(!on_main_thread() && "save_dialog waits for the main loop: call it from a task");
  if (on_main_thread()) return std::nullopt;
  auto promise = std::make_shared<std::promise<Out>>();
  auto future = promise->get_future();
  queue_.post([self = shared_from_this(), l = std::string(parent_label), options, promise] {
    if (self->display_gone()) return promise->set_value(std::nullopt);
    WebWindow* w = self->find(l);
    auto dialog = show_save_dialog(w ? w->window : nullptr, options, self->settings_look(),
                                   [promise](Out path) { promise->set_value(std::move(path)); });
    if (w) w->page_dialogs.add(std::move(dialog));
  });
  return future.get();
}

Result<void> GtkShell::open_url(std::string_view url) { return opener_.open_url(url); }

Result<void> GtkShell::open_path(const std::filesystem::path& path) {
  return opener_.open_path(path);
}

// A move started from the page continues the button press that asked for it; the reply waits
// until the button is up, so the page reads the final position afterwards.
void GtkShell::start_dragging(WebWindow* w, std::shared_ptr<Responder> done) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w->window));
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(w->window)));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  auto button_down = [gw, pointer] {
    if (!gw || !pointer) return false;
    GdkModifierType mask{};
    gdk_window_get_device_position(gw, pointer, nullptr, nullptr, &mask);
    return (mask & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) != 0;
  };
  if (!w->press.pressed || !button_down()) {
    done->resolve("null");
    return;
  }
  gtk_window_begin_move_drag(w->window, static_cast<gint>(w->press.button), w->press.x_root,
                             w->press.y_root, w->press.time);
  struct Poll {
    std::function<bool()> down;
    std::shared_ptr<Responder> done;
    std::chrono::steady_clock::time_point deadline;
  };
  auto* poll = new Poll{button_down, std::move(done),
                        std::chrono::steady_clock::now() + std::chrono::minutes(10)};
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 16,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Poll*>(data);
        if (p->down() && std::chrono::steady_clock::now() < p->deadline) return G_SOURCE_CONTINUE;
        p->done->resolve("null");
        return G_SOURCE_REMOVE;
      },
      poll, [](gpointer data) { delete static_cast<Poll*>(data); });
}

// ---- builder ---------------------------------------------------------------------------------

ShellBuilder& ShellBuilder::facility(Facility f) {
  facilities_.push_back(f);
  return *this;
}
ShellBuilder& ShellBuilder::invoke_handler(InvokeHandler handler) {
  handler_ = std::move(handler);
  return *this;
}
ShellBuilder& ShellBuilder::setup_hook(SetupHook hook) {
  hook_ = std::move(hook);
  return *this;
}
ShellBuilder& ShellBuilder::engine(EngineOptions options) {
  engine_ = options;
  return *this;
}

ShellBuilder& ShellBuilder::startup_frame(StartupFrameOptions options) {
  frame_ = std::move(options);
  return *this;
}

ShellBuilder& ShellBuilder::early_window(EarlyWindow early) {
  early_ = std::move(early);
  return *this;
}

Result<int> ShellBuilder::run(manifest::AppContext context) {
#ifdef MIRVANE_TEST_HOOKS
  if (trace_startup()) trace("shell-run", "-");
#endif
  // No arguments: the program has no command line of its own, and GTK reads none either.
  if (!gtk_init_check(nullptr, nullptr)) return make_error("cannot open the display");
#ifdef MIRVANE_TEST_HOOKS
  if (trace_startup()) trace("gtk-ready", "-");
#endif
  // The class part of every window's WM_CLASS names the product, whatever the program file is
  // called, so the desktop entry's StartupWMClass also matches a renamed or linked program.
  gdk_set_program_class(context.manifest.identity.product_name.c_str());
  auto key = make_invoke_key();
  if (!key) return make_error(key.error());
#ifdef MIRVANE_TEST_HOOKS
  // Lets the memory measurements compare process models and drawing policies.
  if (const char* m = g_getenv("MIRVANE_WEB_PROCESS")) engine_.share_web_process = std::strcmp(m, "separate") != 0;
  if (const char* a = g_getenv("MIRVANE_ACCELERATION"))
    engine_.hardware_acceleration = std::strcmp(a, "always") == 0;
  if (const char* f = g_getenv("MIRVANE_FRESH_FRAMES")) engine_.fresh_frames = std::strcmp(f, "off") != 0;
#endif
  auto records = context.manifest.windows;
  auto shell = std::make_shared<GtkShell>(std::move(context), facilities_, handler_, engine_,
                                          std::move(*key));
  if (frame_) shell->set_startup_frame(*frame_);
  if (early_) shell->set_early_window(*std::exchange(early_, std::nullopt));
  if (auto started = shell->start(); !started) return make_error(started.error());
#ifdef MIRVANE_TEST_HOOKS
  if (trace_startup()) trace("engine-ready", "-");
#endif
  for (const auto& rec : records) {
    if (!rec.create) continue;
    auto made = shell->create_window(rec, nullptr);
    if (!made) return make_error("cannot create the window " + rec.label + ": " + made.error());
  }
  shell->drop_early_window();
#ifdef MIRVANE_TEST_HOOKS
  if (trace_startup()) trace("windows-created", "-");
#endif
  if (hook_) {
    AppPtr app = shell;
    if (auto r = hook_(app); !r) return make_error(r.error());
  }
  if (shell->windows().empty()) return 0;
  gtk_main();
  // The process ends with its last window: tasks still running are not waited for, so the
  // shell (and its task runtime) is deliberately left alive until exit.
  new std::shared_ptr<GtkShell>(shell);
  return shell->exit_code();
}

}  // namespace mirvane::shell
