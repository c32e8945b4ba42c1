// HeadlessApp: a stand-in of the GTK shell for the command runner and the tests. It implements
// AppHandle without a display: windows are entries by label with a geometry, events are recorded
// instead of delivered, folders follow XDG_DATA_HOME / XDG_CACHE_HOME / HOME exactly as the
// program resolves them, the resource folder is the executable's folder, the opener records what
// it was asked to open, dialogs answer from a script, and a small task runtime runs tasks.
//
// Threads: the thread that constructs it is its main thread. Work posted with run_on_main (and
// window closes) waits in a queue until that thread calls pump_main(). Window and event state is
// guarded by one mutex, so every method is safe from any thread. Tasks run on worker threads;
// hold_tasks(true) parks new tasks until hold_tasks(false), so a test can look at a call between
// the handler's return and the task's answer.
//
// Like X11, move_resize_physical refuses sizes outside 1..32767 and positions outside the 16-bit
// range (answered as a trapped X error), so callers that forget to clamp are caught.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.h"

namespace mirvane::app::headless {

struct RecordedEvent {
  std::string name;
  std::optional<std::string> to;  // nullopt: every window
  std::string payload_json;
};

struct Opened {
  enum Kind { Url, Path } kind;
  std::string target;
};

struct Geometry {
  int x = 0, y = 0, w = 0, h = 0;
};

struct DialogRecord {
  bool save = false;            // false: an open dialog
  std::string parent_label;
  shell::DialogOptions options;
};

struct Folders {
  std::optional<std::filesystem::path> app_data;    // nullopt: "unknown path"
  std::optional<std::filesystem::path> local_data;
  std::optional<std::filesystem::path> resource;
};

// The three folders as the program resolves them from the current environment.
Folders folders_from_environment();

class HeadlessApp final : public shell::AppHandle {
 public:
  explicit HeadlessApp(Folders folders, unsigned task_workers = 0 /* one per processor */);
  ~HeadlessApp() override;  // lets queued tasks finish; joins the workers (but its own)

  // --- set-up and inspection for tests ---
  void add_window(std::string label);
  std::optional<Geometry> geometry(std::string_view label) const;
  std::vector<RecordedEvent> take_events();
  std::vector<Opened> take_opened();
  // The opener fails with this text from now on (nullopt: it succeeds again).
  void set_opener_failure(std::optional<std::string> text);
  // Every move fails as a trapped X error would.
  void set_moves_fail(bool fail);
  // Dialogs answer these, in order; with nothing scripted they answer "cancelled".
  void script_open_dialog(std::optional<std::vector<std::filesystem::path>> answer);
  void script_save_dialog(std::optional<std::filesystem::path> answer);
  std::vector<DialogRecord> dialogs_shown() const;
  void hold_tasks(bool hold);
  // Runs the work queued for the main thread; returns how many items ran. Main thread only.
  std::size_t pump_main();
  // Blocks the main thread until work is queued for it or `until` passes.
  void wait_for_main_work(std::chrono::steady_clock::time_point until);

  // --- AppHandle ---
  Result<std::filesystem::path> folder(shell::Folder which) const override;
  void emit(std::string_view event, std::string payload_json) override;
  void emit_to(std::string_view label, std::string_view event, std::string payload_json) override;
  bool has_window(std::string_view label) override;
  std::vector<shell::WindowInfo> windows() override;
  Result<void> focus_window(std::string_view label) override;
  Result<void> show_window(std::string_view label, bool activate) override;
  Result<void> hide_window(std::string_view label) override;
  Result<void> set_focusable(std::string_view label, bool focusable) override;
  Result<void> set_always_on_top(std::string_view label, bool on) override;
  Result<void> request_close(std::string_view label) override;
  Result<void> move_resize_physical(std::string_view label, int x, int y, int w, int h) override;
  std::optional<std::vector<std::filesystem::path>> open_dialog(
      std::string_view parent_label, const shell::DialogOptions& options) override;
  std::optional<std::filesystem::path> save_dialog(std::string_view parent_label,
                                                   const shell::DialogOptions& options) override;
  Result<void> open_url(std::string_view url) override;
  Result<void> open_path(const std::filesystem::path& path) override;
  void run_on_main(std::function<void()> fn) override;
  bool on_main_thread() const override;
  void spawn_task(std::function<void()> fn) override;

 private:
  struct Window {
    shell::WindowInfo info;
    Geometry geometry;
  };
  Result<void> with_window(std::string_view label, const std::function<void(Window&)>& fn);

  // The task runtime's state outlives the app while a worker still runs: a task's closure can
  // hold the last reference to the app, so the app may be destroyed on a worker thread.
  struct Tasks {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::function<void()>> queue;
    bool held = false;
    bool stopping = false;
  };
  static void worker_loop(const std::shared_ptr<Tasks>& tasks);

  const Folders folders_;
  const std::thread::id main_thread_;

  mutable std::mutex mu_;
  std::map<std::string, Window, std::less<>> windows_;
  std::uint64_t next_native_id_ = 0x400001;
  std::vector<RecordedEvent> events_;
  std::vector<Opened> opened_;
  std::optional<std::string> opener_failure_;
  bool moves_fail_ = false;
  std::deque<std::optional<std::vector<std::filesystem::path>>> open_script_;
  std::deque<std::optional<std::filesystem::path>> save_script_;
  std::vector<DialogRecord> dialogs_;

  std::mutex main_mu_;
  std::condition_variable main_cv_;
  std::deque<std::function<void()>> main_queue_;

  std::shared_ptr<Tasks> tasks_ = std::make_shared<Tasks>();
  std::vector<std::thread> workers_;
};

}  // namespace mirvane::app::headless
