// FakeApp: a scripted AppHandle for tests that must not need GTK or a display.
//
// - Folders are set per test; unset ones answer "unknown path".
// - Windows are labels added by the test, reported visible and never realized. Every window
//   operation writes one line to the journal ("show main", "on_top_off palette", ...) and answers
//   "window not found" for a label that was never added, or the error given to `fail_call` for
//   that exact line. `has_window` answers without a line unless `journal_window_queries` asks
//   for one, so tests that only care about the steps taken are not flooded with look-ups.
// - Hooks run after a hide or show, outside the lock, so a test can play the window manager.
// - Events go to the journal and to the list of sent events, which a test can wait on with a
//   deadline (events are often sent from a thread the test does not own).
// - Dialogs answer through scripted functions that see their options; unscripted ones cancel.
// - `run_on_main` runs the function at once on the calling thread, and `on_main_thread` says no,
//   so dialog callers behave as they do on a task. `spawn_task` gives each task a thread of its
//   own; `wait_tasks` (and the destructor) joins them.
//
// The journal is the fake's own, or one the test shares with other fakes to read every step in
// the order it happened; a shared one must outlive the fake. Thread-safe: one mutex guards the
// bookkeeping and is never held while a script or hook runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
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

class FakeApp : public AppHandle {
 public:
  using OpenScript =
      std::function<std::optional<std::vector<std::filesystem::path>>(const DialogOptions&)>;
  using SaveScript = std::function<std::optional<std::filesystem::path>(const DialogOptions&)>;

  FakeApp() : journal_(own_journal_) {}
  explicit FakeApp(Journal& shared) : journal_(shared) {}
  FakeApp(const FakeApp&) = delete;
  FakeApp& operator=(const FakeApp&) = delete;
  ~FakeApp() override;

  // Scripting.
  void set_folder(Folder f, std::filesystem::path p);
  void add_window(std::string label);
  void on_open_dialog(OpenScript s);
  void on_save_dialog(SaveScript s);
  void on_hide(std::function<void()> hook);
  void on_show(std::function<void()> hook);
  // The window operation whose journal line is exactly `call` answers `error` from now on.
  void fail_call(std::string call, std::string error);
  void journal_window_queries(bool on);

  // Observation.
  Journal calls() const;
  std::vector<SentEvent> events() const;
  // Waits until at least `count` events were sent; false when the deadline passes first.
  bool wait_for_count(std::size_t count,
                      std::chrono::milliseconds deadline = std::chrono::seconds(5)) const;
  void wait_tasks();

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
  void record(std::string line);
  void send(SentEvent e);
  Result<void> window_call(std::string what, std::string_view label);

  mutable std::mutex m_;
  mutable std::condition_variable sent_;
  Journal own_journal_;
  Journal& journal_;
  std::map<Folder, std::filesystem::path> folders_;
  std::set<std::string, std::less<>> windows_;
  std::map<std::string, std::string> failing_;
  bool journal_queries_ = false;
  OpenScript open_;
  SaveScript save_;
  std::function<void()> after_hide_;
  std::function<void()> after_show_;
  std::vector<SentEvent> events_;
  std::vector<std::thread> tasks_;
};

}  // namespace mirvane::shell::testing
