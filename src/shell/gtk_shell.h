// GtkShell: the running webview shell, the program's AppHandle. Internal to src/shell; the
// program builds it through ShellBuilder (shell.h).
//
// Its public surface is the AppHandle, plus what the builder and the shell's benchmark need to
// start it and open windows. The facility calls reach the rest through FacilityHost
// (facility_host.h), which it implements privately; its signal handlers, the bridge, the
// schemes and the automation hooks are its own members or friends in its own sources.
//
// Main thread owns every GTK/WebKit object here. AppHandle methods called from other threads
// are posted through the one MainQueue (FIFO) and, when they answer a value, wait for it.
// Windows are kept by label; a window's `serial` tells a closed window from a newer one with the
// same label, so a late reply or notice never reaches the wrong page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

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
#include "shell/facilities/opener.h"
#include "shell/facility_host.h"
#include "shell/invoke.h"
#include "shell/main_queue.h"
#include "shell/portable/folders.h"
#include "shell/portable/local_files.h"
#include "shell/portable/page_recovery.h"
#include "shell/shell.h"
#include "shell/task_pool.h"

namespace mirvane::shell {

class GtkShell final : public AppHandle,
                       private FacilityHost,
                       public std::enable_shared_from_this<GtkShell> {
 public:
  GtkShell(manifest::AppContext context, std::vector<Facility> facilities, InvokeHandler handler,
           EngineOptions engine, std::string key);
  ~GtkShell() override;

  // Main thread. Sets up the web context and schemes. Error: why the engine cannot start.
  Result<void> start();
  // Main thread. Creates a window from a record; `creator` gets the notices (may be null).
  // Error: the record's label is missing or in use ("a window with the label ... exists").
  Result<WebWindow*> create_window(const manifest::WindowRecord& record,
                                   WebWindow* creator) override;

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
  void quit() override;
  bool ending() override;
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

  // Before start(): the window that keeps a start-up frame (startup_frame.cpp).
  void set_startup_frame(StartupFrameOptions options) { frame_options_ = std::move(options); }
  // Before start(): a window already on screen that create_window adopts for its record.
  void set_early_window(EarlyWindow early) { early_ = std::move(early); }
  // After the manifest's windows exist: an early window no record claimed goes.
  void drop_early_window();

  // Test builds: runs `script` in the window's page once it has loaded (benchmarks).
  void run_script(std::string_view label, std::string script);

  // What the program ends with once the event loop returns: 0, or kPagesLostExit.
  int exit_code() const { return exit_code_; }

 private:
  friend struct ShellSignals;     // gtk_shell.cpp: the GTK and WebKit signal handlers
  friend struct Automation;       // automation.cpp
  friend class BridgeResponder;   // bridge.cpp: answers a call on the main thread
  friend struct FreshDraw;        // fresh_frames.cpp: a transparent view's draw
  friend struct PageRecovery;     // page_recovery.cpp: a view's web process ended

  // FacilityHost (main thread)
  WebWindow* find(std::string_view label) override;
  std::vector<std::string> labels() override;
  void show(WebWindow* w, bool activate) override;
  void hide(WebWindow* w) override;
  void quit_program(WebWindow* closed_from_outside) override;
  void start_dragging(WebWindow* w, std::shared_ptr<Responder> done) override;
  void emit_now(std::optional<std::string_view> target, std::string_view event,
                std::string_view payload) override;
  void listen(std::string_view label, std::string_view event) override;
  void unlisten(std::string_view label, std::string_view event) override;
  void frame_painted(WebWindow* w) override;
  void frame_settled(WebWindow* w, std::shared_ptr<Responder> done) override;
  bool has_facility(Facility f) const override;
  const manifest::Identity& identity() const override;
  const Opener& opener() const override;
  Result<Autostart> autostart() const override;
  // The settings document as it is on disk now (startup_frame.cpp reads it).
  BoxLook settings_look() const override;
  bool display_gone() const override;

  WebWindow* find(std::string_view label, std::uint64_t serial);
  template <typename T>
  T on_main_wait(std::function<T()> fn);
  void deliver(const EventDelivery& d);
  void refresh_snapshot();

  // Windows (gtk_shell.cpp): made in steps, each step one concern.
  void attach_view(WebWindow* w);
  void attach_view_when_shown(WebWindow* w);
  void attach_window_signals(WebWindow* w);
  void attach_view_signals(WebWindow* w);
  void window_destroyed(WebWindow* w);
  void window_mapped(WebWindow* w);
  void view_drawn(WebWindow* w);
  void page_load_changed(WebWindow* w, WebKitLoadEvent event);

  // The start-up frame (startup_frame.cpp): placed and loaded before the window is shown.
  void prepare_startup_frame(WebWindow* w);
  // The frame the launcher drew into an adopted window: shown on until the first paint.
  void adopt_startup_frame(WebWindow* w, cairo_surface_t* image);
  void show_startup_frame(WebWindow* w);
  void drop_startup_frame(WebWindow* w);
  void attach_view_after_frame(WebWindow* w);
  Result<void> store_startup_frame(WebWindow* w, cairo_surface_t* surface);
  std::optional<std::filesystem::path> startup_frame_path() const;
  std::optional<std::string> read_settings_document() const;

  // The pages after their web process ended unasked (page_recovery.cpp).
  void attach_page_recovery(WebWindow* w);
  void page_process_ended(WebWindow* w, WebKitWebProcessTerminationReason reason);
  std::string process_group(std::string_view label) const;
  void reload_ended_pages(const std::string& group);
  void give_up_window(WebWindow* w, int in_a_row);
  void lose_pages(int in_a_row);
  // Ends the event loop; the program exits with `code`. Once.
  void quit(int code);
  // The program's own Exit: every page writes what it holds (quit_when_written, a second at
  // most; `outside` is the window whose close by the window manager began it), then the process
  // ends. Once; a later call does nothing.
  void quit_writing_pages(WebWindow* outside = nullptr);
  // SIGTERM, SIGHUP and SIGINT start quit_writing_pages, and so does the display's loss; later
  // signals change nothing. The session bus's loss leaves the program running.
  void watch_end_signals();
  void end_signalled(int signo);
  void display_lost();

  // Transparent views drawn from fresh pictures of their page (fresh_frames.cpp).
  void attach_fresh_frames(WebWindow* w);
  void take_fresh_picture(WebWindow* w);

  // The bridge (bridge.cpp), the schemes (schemes.cpp), automation (automation.cpp).
  static gboolean on_script_message(WebKitUserContentManager* ucm, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer window);
  static void on_app_scheme(WebKitURISchemeRequest* request, gpointer self);
  static void on_file_scheme(WebKitURISchemeRequest* request, gpointer self);
  void setup_schemes();
  void setup_automation();
  // "monitors-changed" to every window when the screen's monitors or size change.
  void watch_monitors();

  manifest::AppContext context_;
  std::vector<Facility> facilities_;
  InvokeHandler handler_;
  EngineOptions engine_;
  std::optional<StartupFrameOptions> frame_options_;
  std::optional<EarlyWindow> early_;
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
  GdkScreen* screen_ = nullptr;
  gulong monitors_watch_ = 0;
  gulong size_watch_ = 0;
  bool monitors_notice_pending_ = false;
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
  std::uint64_t next_serial_ = 1;

  ProcessEndings endings_;      // of each web-process group, and their reloads on their way
  bool pages_lost_ = false;     // the program stops (lose_pages)
  bool quitting_ = false;
  bool ending_ = false;  // quit_writing_pages has begun
  int ending_signal_ = 0;  // the first end signal heard, if one was
  bool display_lost_ = false;
  std::vector<guint> end_signal_watches_;
  int exit_code_ = 0;

  mutable std::mutex snapshot_mu_;
  std::vector<WindowInfo> snapshot_;
};

// The app origin every embedded page is served from.
inline constexpr const char* kAppOrigin = "app://localhost";
// The local-file scheme: file://-like paths under asset://localhost/<percent-encoded path>.
inline constexpr const char* kFileScheme = "asset";

#ifdef MIRVANE_TEST_HOOKS
// Test builds: a start-up figure ("mirvane-trace <what> <label> <ns>") on standard error when
// MIRVANE_TRACE_STARTUP is set.
void trace_startup_event(const char* what, const std::string& label);
#endif

// True for a URI of the app origin.
bool is_app_origin(const char* uri);

}  // namespace mirvane::shell
