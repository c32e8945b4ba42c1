// The program file `mirvane`: a small launcher linked with GTK only. Linking the web engine costs
// well over a hundred milliseconds of page faults before main() could run; the launcher instead
// puts the dock's window on screen with its last settled frame while a thread loads the rest of
// the program (the application module, app/entry.h), then hands the window over to it.
//
// - The display opens and `main`'s stored frame matches (same settings digest, scale and screen):
//   the window is created by the manifest's rules (shell/window_rules.h), placed and sized as the
//   frame was, shown with the picture, and the event loop turns until the module is loaded.
// - Anything else (no display, no frame, a damaged or outdated one): nothing is shown; the module
//   is loaded and runs as the whole program would, with its own lines for what it found.
// - Another program runs with the same application-data folder (shell/portable/one_program.h):
//   it is asked to show its dock, and this start ends before anything is loaded, shown or
//   written; one that is ending is waited for, and this start goes on once it has ended.
//   Otherwise the start claims the folder and hands the claim to the module, which answers later
//   starts.
// - The module is looked for only beside the program file or in its installed place
//   (<prefix>/<libdir>/mirvane), never where the environment or the working folder says: that
//   would let outside input choose the code that runs. Not loadable: one line, exit 101.
//
// Lock order: the module's libraries open more modules from their constructors, through
// g_module_open; the loading thread uses g_module_open too (gmodule's lock, then the loader's),
// and GTK is initialised before the thread starts, so the two never take them in opposite order.
#include <gmodule.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "app/entry.h"
#include "common/thread.h"  // kStartupFailure
#include "manifest/context.h"
#include "shell/portable/folders.h"
#include "shell/portable/one_program.h"
#include "shell/portable/page_recovery.h"
#include "shell/portable/startup_frame.h"
#include "shell/window_rules.h"

// Last: Xlib's macros (None, Always, ...) clash with names in the headers above.
#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using namespace mirvane;

struct Module {
  GModule* handle = nullptr;
  std::string error;
};

std::optional<fs::path> program_folder() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return std::nullopt;
  return self.parent_path();
}

Module open_module() {
  auto folder = program_folder();
  if (!folder) return Module{nullptr, "cannot find the program file"};
  // Installed: <prefix>/bin/mirvane and <prefix>/<libdir>/mirvane/; the build tree keeps the
  // module beside the program.
  const fs::path installed = *folder / MIRVANE_MODULE_FROM_PROGRAM / app::kModuleFile;
  const fs::path beside = *folder / app::kModuleFile;
  std::error_code ec;
  const fs::path& path = fs::exists(installed, ec) ? installed : beside;
  GModule* handle =
      g_module_open(path.c_str(), static_cast<GModuleFlags>(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
  if (!handle) return Module{nullptr, "cannot load " + path.string() + ": " + g_module_error()};
  return Module{handle, {}};
}

std::optional<std::string> read_settings(const fs::path& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string out;
  char buf[8192];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const bool bad = std::ferror(f);
  std::fclose(f);
  if (bad) return std::nullopt;
  return out;
}

struct Shown {
  GtkWindow* window = nullptr;
  cairo_surface_t* frame = nullptr;
  gulong draw_handler = 0;
  gulong map_handler = 0;
  bool drawn = false;
};

// How long the launcher waits, once the module is loaded, for the window manager to map the
// window and for the picture to be drawn; the shell's own wait for a map is as long.
constexpr guint kDrawnWithinMs = 300;

gboolean draw_picture(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* shown = static_cast<Shown*>(data);
#ifdef MIRVANE_TEST_HOOKS
  static bool traced = false;
  if (!traced && shell::trace_startup()) shell::trace("frame", app::kFrameWindow);
  traced = true;
#endif
  shell::paint_frame(cr, shown->frame);
  shown->drawn = true;
  return FALSE;
}

gboolean mapped(GtkWidget*, GdkEvent*, gpointer) {
#ifdef MIRVANE_TEST_HOOKS
  if (shell::trace_startup()) shell::trace("mapped", app::kFrameWindow);
#endif
  return FALSE;
}

// The picture as the X window's own background: the server fills the window with it the moment
// it maps, before GTK's first draw (a few milliseconds later, while the module loads) reaches it.
void set_picture_as_background(GtkWindow* window, cairo_surface_t* image) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return;
  Display* dpy = GDK_WINDOW_XDISPLAY(gw);
  const Window xid = GDK_WINDOW_XID(gw);
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(dpy, xid, &attrs)) return;
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  Pixmap pixmap = XCreatePixmap(dpy, xid, w, h, attrs.depth);
  cairo_surface_t* target = cairo_xlib_surface_create(dpy, pixmap, attrs.visual, w, h);
  cairo_t* cr = cairo_create(target);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image, 0, 0);  // pixels to pixels, whatever the scale
  cairo_pattern_t* source = cairo_get_source(cr);
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  cairo_pattern_set_matrix(source, &identity);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  XSetWindowBackgroundPixmap(dpy, xid, pixmap);
  XFreePixmap(dpy, pixmap);  // the window keeps it as long as it needs it
}

// The dock's window with its frame, on screen; nothing when there is no frame to show.
bool show_early(Shown& shown, const shell::FolderEnvironment& env) {
  const manifest::Manifest m = manifest::application_manifest();
  const manifest::WindowRecord* rec = nullptr;
  for (const auto& r : m.windows)
    if (r.label == app::kFrameWindow && r.create && r.visible) rec = &r;
  if (!rec) return false;
  auto cache = shell::resolve_folder(shell::Folder::LocalData, env);
  auto data = shell::resolve_folder(shell::Folder::AppData, env);
  if (!cache || !data) return false;

  gdk_set_program_class(m.identity.product_name.c_str());
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  shell::apply_window_rules(window, *rec);
  shell::LoadedFrame frame = shell::load_startup_frame(
      *cache / "startup" / (std::string(app::kFrameWindow) + ".png"),
      shell::frame_context_of(window, shell::settings_digest(read_settings(*data / app::kSettingsFile))));
  if (frame.state != shell::LoadedFrame::State::Shown) {
    // The module looks again and says why it does not show one.
    gtk_widget_destroy(GTK_WIDGET(window));
    return false;
  }
  shell::place_as_frame(window, frame.header, rec->resizable);
  shown.window = window;
  shown.frame = frame.image;
  shown.draw_handler = g_signal_connect_after(window, "draw", G_CALLBACK(&draw_picture), &shown);
  shown.map_handler = g_signal_connect(window, "map-event", G_CALLBACK(&mapped), nullptr);
  gtk_widget_realize(GTK_WIDGET(window));
  shell::restrict_wm_functions(window, *rec);
  set_picture_as_background(window, frame.image);
  gtk_widget_show(GTK_WIDGET(window));
  return true;
}

// How long a second start waits for the running program to show its dock: it answers from its
// main loop, which a start of its own may hold for a while. One that is ending is waited for as
// long as its last box may stay up, and as long as for an answer more for the rest of its end.
constexpr shell::HandOverBounds kHandOver{std::chrono::seconds(10),
                                          shell::kPagesLostShownFor + std::chrono::seconds(10)};

struct Claimed {
  bool run = true;  // false: end now with `code`
  int code = 0;
  int socket = -1;  // the claim, which the module answers later starts on; -1: none
};

// One program per application-data folder: claims it, or hands over to the program that holds
// it. Only a few system calls, before the module loads and any window maps. The claim's lock is
// never closed: the kernel drops it when the process ends.
Claimed claim_or_hand_over(const shell::FolderEnvironment& env) {
  auto data = shell::resolve_folder(shell::Folder::AppData, env);
  if (!data) return {};  // no folder to share; the module says why it cannot keep settings
  const char* display = gdk_display_get_name(gdk_display_get_default());
  const shell::StartPlan plan = shell::start_as_one_program(
      *data, display ? display : "", static_cast<unsigned>(::getuid()), kHandOver,
      [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  if (!plan.line.empty()) std::fprintf(stderr, "%s\n", plan.line.c_str());
  switch (plan.what) {
    case shell::Start::Run: return Claimed{true, 0, plan.fd};
    case shell::Start::HandedOver: return Claimed{false, 0, -1};
    case shell::Start::Refuse:
    case shell::Start::Retry: break;  // never planned
  }
  return Claimed{false, kStartupFailure, -1};
}

}  // namespace

int main() {
  // No arguments: the program has no command line of its own, and GTK reads none either.
  if (!gtk_init_check(nullptr, nullptr)) {
    // The module says so in its own words.
    Module module = open_module();
    if (!module.handle) {
      std::fprintf(stderr, "error while running the application: %s\n", module.error.c_str());
      return kStartupFailure;
    }
    gpointer entry = nullptr;
    if (!g_module_symbol(module.handle, app::kEntrySymbol, &entry) || !entry) {
      std::fprintf(stderr, "error while running the application: the module has no entry point\n");
      return kStartupFailure;
    }
    return reinterpret_cast<MirvaneEntry>(entry)(nullptr);
  }

  const shell::FolderEnvironment env = shell::current_folder_environment();
  const Claimed claimed = claim_or_hand_over(env);
  if (!claimed.run) return claimed.code;

  Module module;
  std::atomic<bool> loaded{false};
  std::thread loader([&] {
    module = open_module();
    loaded.store(true);
    g_main_context_wakeup(nullptr);
  });
  Shown shown;
  show_early(shown, env);
  while (!loaded.load()) g_main_context_iteration(nullptr, TRUE);
  loader.join();
#ifdef MIRVANE_TEST_HOOKS
  if (shell::trace_startup()) shell::trace("module-loaded", "-");
#endif
  // The shell holds the main loop for a while after the hand-over (its context, the engine):
  // the picture goes on screen first.
  if (shown.window && !shown.drawn) {
    bool late = false;
    const guint timer = g_timeout_add(kDrawnWithinMs, [](gpointer late) -> gboolean {
      *static_cast<bool*>(late) = true;
      return G_SOURCE_REMOVE;
    }, &late);
    while (!shown.drawn && !late) g_main_context_iteration(nullptr, TRUE);
    if (!late) g_source_remove(timer);
  }
  if (shown.window) gdk_display_flush(gdk_display_get_default());

  gpointer entry = nullptr;
  if (module.handle && (!g_module_symbol(module.handle, app::kEntrySymbol, &entry) || !entry))
    module.error = "the module has no entry point";
  if (!module.handle || !entry) {
    std::fprintf(stderr, "error while running the application: %s\n", module.error.c_str());
    return kStartupFailure;
  }
  MirvaneEarly early{nullptr, nullptr, claimed.socket};
  if (shown.window) {
    g_signal_handler_disconnect(shown.window, shown.draw_handler);
    g_signal_handler_disconnect(shown.window, shown.map_handler);
    early = MirvaneEarly{shown.window, shown.frame, claimed.socket};
  }
  return reinterpret_cast<MirvaneEntry>(entry)(&early);
}
