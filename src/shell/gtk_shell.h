// GtkShell: the running webview shell, the program's AppHandle. Internal to src/shell; the
// program builds it through ShellBuilder (shell.h).
//
// Main thread owns every GTK/WebKit object here. AppHandle methods called from other threads
// are posted through the one MainQueue (FIFO) and, when they answer a value, wait for it.
// Windows are kept by label; a window's `serial` tells a closed window from a newer one with the
// same label, so a late reply or notice never reaches the wrong page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "manifest/context.h"
#include "shell/app.h"
#include "shell/event_hub.h"
#include "shell/facilities/autostart.h"
#include "shell/facilities/opener.h"
#include "shell/invoke.h"
#include "json/value.h"
#include "shell/facility_args.h"
#include "shell/main_queue.h"
#include "shell/portable/folders.h"
#include "shell/portable/local_files.h"
#include "shell/shell.h"
#include "shell/task_pool.h"

namespace mirvane::shell {

class GtkShell;

struct WebWindow {
  GtkShell* shell = nullptr;
  std::string label;
  std::uint64_t serial = 0;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;  // null until the main loop's next turn after creation
  manifest::WindowRecord record;
  bool resizable = true;
  // The last button press on the view, which a move started by the page continues.
  bool has_press = false;
  guint press_button = 0;
  gint press_x = 0, press_y = 0;
  guint32 press_time = 0;
  bool drop_pending = false;
  bool hovering = false;
  std::vector<std::string> pending_scripts;  // test hooks: run when the page has loaded
  bool finished_once = false;
  bool traced_map = false;
  bool traced_paint = false;
};

// A call as the facilities see it.
struct FacilityCall {
  WebWindow* caller;
  std::string key;
  json::Value args;       // parsed
  std::string args_text;  // as posted, for values passed on untouched
  std::shared_ptr<Responder> responder;
  std::vector<int> scopes;
};

class GtkShell : public AppHandle, public std::enable_shared_from_this<GtkShell> {
 public:
  GtkShell(manifest::AppContext context, std::vector<Facility> facilities, InvokeHandler handler,
           EngineOptions engine, std::string key);
  ~GtkShell() override;

  // Main thread. Sets up the web context and schemes.
  Result<void> start();
  // Main thread. Creates a window from a record; `creator` gets the notices (may be null).
  Result<WebWindow*> create_window(const manifest::WindowRecord& record, WebWindow* creator);

  // AppHandle
  Result<std::filesystem::path> folder(Folder which) const override;
  void emit(std::string_view event, std::string payload_json) override;
  void emit_to(std::string_view label, std::string_view event, std::string payload_json) override;
  bool has_window(std::string_view label) override;
  std::vector<WindowInfo> windows() override;
  Result<void> focus_window(std::string_view label) override;
  Result<void> show_window(std::string_view label, bool activate) override;
  Result<void> hide_window(std::string_view label) override;
  Result<void> set_focusable(std::string_view label, bool focusable) override;
  Result<void> set_always_on_top(std::string_view label, bool on) override;
  Result<void> request_close(std::string_view label) override;
  Result<void> move_resize_physical(std::string_view label, int x, int y, int w, int h) override;
  std::optional<std::vector<std::filesystem::path>> open_dialog(
      std::string_view parent_label, const DialogOptions& options) override;
  std::optional<std::filesystem::path> save_dialog(std::string_view parent_label,
                                                   const DialogOptions& options) override;
  Result<void> open_url(std::string_view url) override;
  Result<void> open_path(const std::filesystem::path& path) override;
  void run_on_main(std::function<void()> fn) override;
  bool on_main_thread() const override;
  void spawn_task(std::function<void()> fn) override;

  // Test builds: runs `script` in the window's page once it has loaded (benchmarks).
  void run_script(std::string_view label, std::string script);

  // Main thread.
  WebWindow* find(std::string_view label);
  WebWindow* find(std::string_view label, std::uint64_t serial);
  void deliver(const EventDelivery& d);
  void emit_now(std::optional<std::string_view> target, std::string_view event,
                std::string_view payload);
  bool facility_registered(Facility f) const;
  const manifest::AppContext& context() const { return context_; }
  MainQueue& queue() { return queue_; }
  EventHub& hub() { return hub_; }
  const Opener& opener() const { return opener_; }
  Result<Autostart> autostart() const;

  // Bridge (bridge.cpp) and facilities (facility_calls.cpp).
  static gboolean on_script_message(WebKitUserContentManager* ucm, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer window);
  void route_facility(FacilityCall call);

  // Window operations shared by the facilities and AppHandle (main thread).
  Result<void> do_focus(WebWindow* w);
  Result<void> do_show(WebWindow* w, bool activate);
  void start_dragging(WebWindow* w, std::shared_ptr<Responder> done);

  // Gives a window its view and starts loading its page (main thread).
  void attach_view(WebWindow* w);
  // Signal handlers' entries (main thread).
  void window_destroyed(WebWindow* w);
  void window_mapped(WebWindow* w);
  void view_drawn(WebWindow* w);
  void refresh_snapshot();
  void page_load_changed(WebWindow* w, WebKitLoadEvent event);

 private:
  template <typename T>
  T on_main_wait(std::function<T()> fn);
  void attach_window_signals(WebWindow* w);
  void attach_view_signals(WebWindow* w);
  void setup_schemes();
  void setup_automation();

  static void on_app_scheme(WebKitURISchemeRequest* request, gpointer self);
  static void on_file_scheme(WebKitURISchemeRequest* request, gpointer self);

  manifest::AppContext context_;
  std::vector<Facility> facilities_;
  InvokeHandler handler_;
  EngineOptions engine_;
  std::string key_;
  FolderEnvironment env_;
  MainQueue queue_;
  TaskPool tasks_;
  EventHub hub_;
  Opener opener_;
  std::unique_ptr<LocalFileScope> file_scope_;

  WebKitWebContext* web_context_ = nullptr;
  WebKitSettings* settings_ = nullptr;
  bool automation_ = false;
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
  std::uint64_t next_serial_ = 1;

  mutable std::mutex snapshot_mu_;
  std::vector<WindowInfo> snapshot_;
};

// The app origin every embedded page is served from.
inline constexpr const char* kAppOrigin = "app://localhost";
// The local-file scheme: file://-like paths under asset://localhost/<percent-encoded path>.
inline constexpr const char* kFileScheme = "asset";

// True for a URI of the app origin.
bool is_app_origin(const char* uri);

}  // namespace mirvane::shell
