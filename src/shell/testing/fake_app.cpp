/*
 * Plays the application for tests by keeping windows, events and scripted answers in memory. Most
 * window operations pass through window_call(), which journals, looks up the label and applies a
 * change under one lock; events pass through send(), which also wakes wait_for_count(). m_ guards
 * this state, while main_m_ guards only the queue that run_on_main() fills and pump_main()
 * empties. Neither mutex is recursive, so code from outside is copied or moved out under the lock
 * and called after it is released.
 */
#include "shell/testing/fake_app.h"

#include "common/thread.h"
#include "shell/portable/folders.h"

namespace mirvane::shell::testing {

namespace {

// X11's BadValue: what the server answers for a size or position it cannot take.
constexpr int kBadValue = 2;

// Positions fill the signed 16-bit range and sizes start at 1: x = -32768 with w = 32767 passes,
// while x = 32768 or w = 0 is refused.
bool fits_x11(int x, int y, int w, int h) {
  auto pos_ok = [](int v) { return v >= -32768 && v <= 32767; };
  auto size_ok = [](int v) { return v >= 1 && v <= 32767; };
  return pos_ok(x) && pos_ok(y) && size_ok(w) && size_ok(h);
}

}  // namespace

// own_journal_ is not constructed yet at this point; the other constructor only binds a reference
// to it, which is allowed as long as it does not read or write through it.
FakeApp::FakeApp(MainLoop loop) : FakeApp(own_journal_, loop) {}

FakeApp::FakeApp(Journal& shared, MainLoop loop)
    : loop_(loop), main_thread_(std::this_thread::get_id()), journal_(shared) {}

FakeApp::~FakeApp() { wait_tasks(); }

void FakeApp::set_folder(Folder f, std::filesystem::path p) {
  std::lock_guard l(m_);
  folders_[f] = std::move(p);
}

void FakeApp::set_folders_from_environment() {
  const FolderEnvironment env = current_folder_environment();
  // A folder that does not resolve is left as it was, so an earlier set_folder() for it still
  // holds.
  for (Folder f : {Folder::AppData, Folder::LocalData, Folder::Resource}) {
    if (auto path = resolve_folder(f, env)) set_folder(f, *path);
  }
}

void FakeApp::add_window(std::string label) {
  std::lock_guard l(m_);
  // The label is copied as the key here, before the next line moves it away. Adding a label again
  // resets that window's info and geometry.
  FakeWindow& w = windows_[label];
  w.info = WindowInfo{std::move(label), 0, true, false};
  w.geometry = Geometry{0, 0, 200, 100};
}

void FakeApp::set_native_id(std::string_view label, std::uint64_t id) {
  std::lock_guard l(m_);
  auto it = windows_.find(std::string(label));
  // An unknown label is passed over silently; the window has to be added first.
  if (it != windows_.end()) it->second.info.native_id = id;
}

void FakeApp::on_open_dialog(OpenScript s) {
  std::lock_guard l(m_);
  open_ = std::move(s);
}

void FakeApp::on_save_dialog(SaveScript s) {
  std::lock_guard l(m_);
  save_ = std::move(s);
}

void FakeApp::on_hide(std::function<void()> hook) {
  std::lock_guard l(m_);
  after_hide_ = std::move(hook);
}

void FakeApp::on_show(std::function<void()> hook) {
  std::lock_guard l(m_);
  after_show_ = std::move(hook);
}

// The key is the whole journal line, so "show main" and "show+activate main" fail separately. A
// second call for the same line replaces the error.
void FakeApp::fail_call(std::string call, std::string error) {
  std::lock_guard l(m_);
  failing_[std::move(call)] = std::move(error);
}

void FakeApp::set_moves_fail(bool fail) {
  std::lock_guard l(m_);
  moves_fail_ = fail;
}

void FakeApp::set_opener_failure(std::optional<std::string> text) {
  std::lock_guard l(m_);
  opener_failure_ = std::move(text);
}

void FakeApp::journal_window_queries(bool on) {
  std::lock_guard l(m_);
  journal_queries_ = on;
}

void FakeApp::keep_journal(bool on) {
  std::lock_guard l(m_);
  keep_journal_ = on;
}

void FakeApp::hold_tasks(bool hold) {
  std::lock_guard l(m_);
  tasks_held_ = hold;
  if (hold) return;
  // Tasks start in the order they were parked, but each on its own thread, so they may finish in
  // another. One that calls back into the fake waits until m_ is released here.
  for (auto& fn : parked_) start_task(std::move(fn));
  parked_.clear();
}

Journal FakeApp::calls() const {
  std::lock_guard l(m_);
  return journal_;
}

std::vector<SentEvent> FakeApp::events() const {
  std::lock_guard l(m_);
  return events_;
}

std::vector<SentEvent> FakeApp::take_events() {
  std::lock_guard l(m_);
  // Only the list is emptied; events_sent_ keeps its total for wait_for_count().
  return std::exchange(events_, {});
}

std::vector<Opened> FakeApp::take_opened() {
  std::lock_guard l(m_);
  return std::exchange(opened_, {});
}

std::optional<Geometry> FakeApp::geometry(std::string_view label) const {
  std::lock_guard l(m_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second.geometry;
}

bool FakeApp::wait_for_count(std::size_t count, std::chrono::milliseconds deadline) const {
  std::unique_lock l(m_);
  // Counts taken events too: after three were sent and taken, a wait for 4 needs just one more.
  return sent_.wait_for(l, deadline, [&] { return events_sent_ >= count; });
}

void FakeApp::wait_tasks() {
  // Repeats because a task being joined may spawn another, which lands in tasks_ or, while tasks
  // are held, in parked_. The threads are swapped out and joined without m_, since a running task
  // may need that lock to finish.
  for (;;) {
    std::vector<std::thread> ts;
    {
      std::lock_guard l(m_);
      for (auto& fn : parked_) start_task(std::move(fn));
      parked_.clear();
      ts.swap(tasks_);
    }
    if (ts.empty()) return;
    for (auto& t : ts) {
      // A task that holds the last reference destroys the fake on its own thread.
      if (t.get_id() == std::this_thread::get_id()) t.detach();
      else t.join();
    }
  }
}

std::size_t FakeApp::pump_main() {
  std::size_t ran = 0;
  // Work posted by a running item is run in the same call: with two items queued, the first of
  // which posts a third, the answer is 3.
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard l(main_m_);
      if (main_work_.empty()) return ran;
      fn = std::move(main_work_.front());
      main_work_.pop_front();
    }
    fn();
    ++ran;
  }
}

void FakeApp::wait_for_main_work(std::chrono::steady_clock::time_point until) {
  std::unique_lock l(main_m_);
  // Returns at once when work is already queued, and runs none of it; that is left to pump_main().
  main_cv_.wait_until(l, until, [&] { return !main_work_.empty(); });
}

Result<std::filesystem::path> FakeApp::folder(Folder which) const {
  std::lock_guard l(m_);
  auto it = folders_.find(which);
  if (it == folders_.end()) return make_error(std::string(kUnknownPath));
  return it->second;
}

void FakeApp::emit(std::string_view event, std::string payload) {
  {
    std::lock_guard l(m_);
    // The line is journaled before the event can be seen by a waiter. The block ends before
    // send(), which locks m_ itself.
    record("emit " + std::string(event) + " " + payload);
  }
  send({"", std::string(event), std::move(payload)});
}

void FakeApp::emit_to(std::string_view label, std::string_view event, std::string payload) {
  {
    std::lock_guard l(m_);
    record("emit_to " + std::string(label) + " " + std::string(event) + " " + payload);
  }
  send({std::string(label), std::string(event), std::move(payload)});
}

bool FakeApp::has_window(std::string_view label) {
  std::lock_guard l(m_);
  if (journal_queries_) record("has_window " + std::string(label));
  return windows_.find(label) != windows_.end();
}

std::vector<WindowInfo> FakeApp::windows() {
  std::lock_guard l(m_);
  std::vector<WindowInfo> out;
  for (const auto& [label, w] : windows_) out.push_back(w.info);
  return out;
}

Result<void> FakeApp::focus_window(std::string_view label) { return window_call("focus", label); }

Result<void> FakeApp::show_window(std::string_view label, bool activate) {
  auto r = window_call(activate ? "show+activate" : "show", label, [](FakeWindow& w) -> Result<void> {
    w.info.visible = true;
    return {};
  });
  // The hook runs even when the call failed, for instance for an unknown label. It is copied so
  // that it can call the fake, or replace itself through on_show(), while it runs.
  std::function<void()> hook;
  {
    std::lock_guard l(m_);
    hook = after_show_;
  }
  if (hook) hook();
  return r;
}

Result<void> FakeApp::hide_window(std::string_view label) {
  auto r = window_call("hide", label, [](FakeWindow& w) -> Result<void> {
    w.info.visible = false;
    return {};
  });
  std::function<void()> hook;
  {
    std::lock_guard l(m_);
    // Copied under the lock and run after it, as in show_window().
    hook = after_hide_;
  }
  if (hook) hook();
  return r;
}

Result<void> FakeApp::set_focusable(std::string_view label, bool focusable) {
  return window_call(focusable ? "focusable" : "unfocusable", label);
}

Result<void> FakeApp::set_always_on_top(std::string_view label, bool on) {
  return window_call(on ? "on_top_on" : "on_top_off", label, [on](FakeWindow& w) -> Result<void> {
    w.info.always_on_top = on;
    return {};
  });
}

Result<void> FakeApp::request_close(std::string_view label) {
  {
    std::lock_guard l(m_);
    record("close " + std::string(label));
  }
  // With MainLoop::none the window is gone on return; with MainLoop::pumped has_window() still
  // finds it until pump_main() runs. m_ must be free here because the function may run at once on
  // this thread. The label is copied since the caller's view may not live that long.
  run_on_main([this, l = std::string(label)] {
    std::lock_guard lock(m_);
    windows_.erase(l);
  });
  return {};
}

void FakeApp::quit() { end_process(0); }

Result<void> FakeApp::move_resize_physical(std::string_view label, int x, int y, int w, int h) {
  return window_call("move_resize", label, [&](FakeWindow& win) -> Result<void> {
    // A refused move returns before the assignment, so geometry() keeps answering the last
    // accepted place and size.
    if (moves_fail_ || !fits_x11(x, y, w, h)) return make_error(x_error_moving(kBadValue, label));
    win.geometry = Geometry{x, y, w, h};
    return {};
  });
}

std::optional<std::vector<std::filesystem::path>> FakeApp::open_dialog(std::string_view parent,
                                                                       const DialogOptions& o) {
  OpenScript s;
  {
    std::lock_guard l(m_);
    // The parent label is journaled but not looked up, so a dialog also answers for a window that
    // was never added.
    s = open_;
    record("open_dialog " + std::string(parent));
  }
  if (!s) return std::nullopt;
  return s(o);
}

std::optional<std::filesystem::path> FakeApp::save_dialog(std::string_view parent,
                                                          const DialogOptions& o) {
  SaveScript s;
  {
    std::lock_guard l(m_);
    s = save_;
    record("save_dialog " + std::string(parent));
  }
  if (!s) return std::nullopt;
  return s(o);
}

Result<void> FakeApp::open_url(std::string_view url) {
  return opened(Opened::Url, std::string(url));
}

Result<void> FakeApp::open_path(const std::filesystem::path& p) {
  return opened(Opened::Path, p.string());
}

void FakeApp::run_on_main(std::function<void()> fn) {
  // Runs on the caller's stack, so the caller must not hold a lock that the function takes.
  if (loop_ == MainLoop::none) return fn();
  {
    std::lock_guard l(main_m_);
    main_work_.push_back(std::move(fn));
  }
  main_cv_.notify_all();
}

bool FakeApp::on_main_thread() const {
  return loop_ == MainLoop::pumped && std::this_thread::get_id() == main_thread_;
}

void FakeApp::spawn_task(std::function<void()> fn) {
  std::lock_guard l(m_);
  if (tasks_held_) parked_.push_back(std::move(fn));
  else start_task(std::move(fn));
}

void FakeApp::start_task(std::function<void()> fn) { tasks_.emplace_back(std::move(fn)); }

void FakeApp::record(std::string line) {
  if (keep_journal_) journal_.push_back(std::move(line));
}

void FakeApp::send(SentEvent e) {
  {
    std::lock_guard l(m_);
    events_.push_back(std::move(e));
    ++events_sent_;
  }
  // Wakes every waiter, as each may be waiting for a different count.
  sent_.notify_all();
}

Result<void> FakeApp::window_call(std::string what, std::string_view label,
                                  const std::function<Result<void>(FakeWindow&)>& change) {
  std::lock_guard l(m_);
  std::string line = std::move(what) + " " + std::string(label);
  // Journaled first, so refused calls leave their line too. The label is checked before the
  // scripted failures, and both before the change: after fail_call("hide main", "no"), hiding main
  // journals "hide main", answers "no" and leaves the window visible.
  record(line);
  auto w = windows_.find(label);
  if (w == windows_.end()) return make_error(window_not_found(label));
  if (auto it = failing_.find(line); it != failing_.end()) return make_error(it->second);
  if (change) return change(w->second);
  return {};
}

Result<void> FakeApp::opened(Opened::Kind kind, std::string target) {
  std::lock_guard l(m_);
  // A failing attempt is journaled as well, but only successful ones reach take_opened().
  record((kind == Opened::Url ? "open_url " : "open_path ") + target);
  if (opener_failure_) return make_error(*opener_failure_);
  opened_.push_back({kind, std::move(target)});
  return {};
}

}  // namespace mirvane::shell::testing
