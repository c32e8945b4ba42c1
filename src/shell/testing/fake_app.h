// FakeApp: the one test double of AppHandle, for the tests of every area and for the command
// runner (mirvane-invoke), which must not need GTK or a display. It answers the shell's own
// texts (shell/app.h), so what a body answers through it is what it answers in the program.
//
// - Folders are set per test (set_folder), or as the program resolves them from the environment
//   (set_folders_from_environment: XDG_DATA_HOME, XDG_CACHE_HOME, HOME, the program's folder);
//   unset ones answer kUnknownPath.
// - Windows are labels added by the test: visible, 200 by 100 at (0, 0), never realized
//   (native id 0, unless set_native_id names a real X window of a desktop test). Every window
//   operation writes one line to the journal ("show main", "on_top_off palette", ...) and
//   answers window_not_found(label) for a label that was never added, or the error given to
//   `fail_call` for that exact line. `has_window` answers without a
//   line unless `journal_window_queries` asks for one. A close is carried out through the main
//   loop, like the shell's; closing a missing window is not an error.
// - Moves keep the geometry. Like X11 they refuse a size outside 1..32767 or a position outside
//   the 16-bit range, answered as the shell answers a trapped X error (x_error_moving, BadValue),
//   so callers that forget to clamp are caught; set_moves_fail makes every move fail so.
// - Hooks run after a hide or show, outside the lock, so a test can play the window manager.
// - Events go to the journal and to the list of sent events, which a test can wait on with a
//   deadline (events are often sent from a thread the test does not own).
// - The opener records what it opened (take_opened), or fails with set_opener_failure's text.
// - Dialogs answer through scripted functions that see their options; unscripted ones cancel.
//
// Threads. The main loop is one of two kinds, chosen at construction:
// - MainLoop::none: `run_on_main` runs the function at once on the calling thread and
//   `on_main_thread` says no everywhere, so dialog callers behave as they do on a task.
// - MainLoop::pumped: the constructing thread is the main thread; work posted with
//   `run_on_main` (and window closes) waits until that thread calls pump_main(), as it waits
//   for the shell's loop to turn.
// `spawn_task` gives each task a thread of its own; hold_tasks(true) parks new tasks until
// hold_tasks(false), so a test can look at a call between the handler's return and the task's
// answer. wait_tasks (and the destructor) releases parked tasks and joins every task thread, but
// the calling one: a task may hold the last reference to the fake.
//
// The journal is the fake's own, or one the test shares with other fakes to read every step in
// the order it happened; a shared one must outlive the fake. Thread-safe: one mutex guards the
// bookkeeping and is never held while a script, a hook, a task or posted work runs.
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

namespace mirvane::shell::testing {

using Journal = std::vector<std::string>;

struct SentEvent {
  std::string label;  // empty for `emit` to every window
  std::string event;
  std::string payload;
  bool operator==(const SentEvent&) const = default;
};

struct Opened {
  enum Kind { Url, Path } kind;
  std::string target;
};

struct Geometry {
  int x = 0, y = 0, w = 0, h = 0;
};

class FakeApp : public AppHandle {
 public:
  enum class MainLoop { none, pumped };
  using OpenScript =
      std::function<std::optional<std::vector<std::filesystem::path>>(const DialogOptions&)>;
  using SaveScript = std::function<std::optional<std::filesystem::path>(const DialogOptions&)>;

  explicit FakeApp(MainLoop loop = MainLoop::none);
  explicit FakeApp(Journal& shared, MainLoop loop = MainLoop::none);
  FakeApp(const FakeApp&) = delete;
  FakeApp& operator=(const FakeApp&) = delete;
  ~FakeApp() override;

  // Scripting.
  void set_folder(Folder f, std::filesystem::path p);
  void set_folders_from_environment();
  void add_window(std::string label);
  // The X window id `windows()` reports for the window.
  void set_native_id(std::string_view label, std::uint64_t id);
  void on_open_dialog(OpenScript s);
  void on_save_dialog(SaveScript s);
  void on_hide(std::function<void()> hook);
  void on_show(std::function<void()> hook);
  // The window operation whose journal line is exactly `call` answers `error` from now on.
  void fail_call(std::string call, std::string error);
  void set_moves_fail(bool fail);
  // The opener fails with this text from now on (nullopt: it succeeds again).
  void set_opener_failure(std::optional<std::string> text);
  void journal_window_queries(bool on);
  // Off: nothing is written to the journal (a long run of calls, as the runner makes).
  void keep_journal(bool on);
  void hold_tasks(bool hold);

  // Observation.
  Journal calls() const;
  // The events sent and not taken yet, oldest first; take_events also forgets them.
  std::vector<SentEvent> events() const;
  std::vector<SentEvent> take_events();
  std::vector<Opened> take_opened();
  std::optional<Geometry> geometry(std::string_view label) const;
  // Waits until at least `count` events were sent in all; false when the deadline passes first.
  bool wait_for_count(std::size_t count,
                      std::chrono::milliseconds deadline = std::chrono::seconds(5)) const;
  void wait_tasks();
  // MainLoop::pumped, main thread: runs the work posted so far; returns how many items ran.
  std::size_t pump_main();
  // MainLoop::pumped, main thread: waits until work is posted or `until` passes.
  void wait_for_main_work(std::chrono::steady_clock::time_point until);

  // AppHandle.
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
  // No window here has a page to wait for: the process ends at once.
  [[noreturn]] void quit() override;
  // Its quit ends the process at once: it is never seen ending.
  bool ending() override { return false; }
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

 private:
  struct FakeWindow {
    WindowInfo info;
    Geometry geometry;
  };
  void record(std::string line);  // m_ held
  void send(SentEvent e);
  // Journals the operation, checks the label and the scripted failures, then applies `change`.
  Result<void> window_call(std::string what, std::string_view label,
                           const std::function<Result<void>(FakeWindow&)>& change = {});
  Result<void> opened(Opened::Kind kind, std::string target);
  void start_task(std::function<void()> fn);  // m_ held

  const MainLoop loop_;
  const std::thread::id main_thread_;

  mutable std::mutex m_;
  mutable std::condition_variable sent_;
  Journal own_journal_;
  Journal& journal_;
  bool keep_journal_ = true;
  bool journal_queries_ = false;
  std::map<Folder, std::filesystem::path> folders_;
  std::map<std::string, FakeWindow, std::less<>> windows_;
  std::map<std::string, std::string> failing_;
  bool moves_fail_ = false;
  std::optional<std::string> opener_failure_;
  OpenScript open_;
  SaveScript save_;
  std::function<void()> after_hide_;
  std::function<void()> after_show_;
  std::vector<SentEvent> events_;  // not yet taken
  std::size_t events_sent_ = 0;
  std::vector<Opened> opened_;

  bool tasks_held_ = false;
  std::vector<std::function<void()>> parked_;
  std::vector<std::thread> tasks_;

  std::mutex main_m_;
  std::condition_variable main_cv_;
  std::deque<std::function<void()>> main_work_;
};

}  // namespace mirvane::shell::testing
