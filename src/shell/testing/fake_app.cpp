#include "shell/testing/fake_app.h"

namespace mirvane::shell::testing {

FakeApp::~FakeApp() { wait_tasks(); }

void FakeApp::set_folder(Folder f, std::filesystem::path p) {
  std::lock_guard l(m_);
  folders_[f] = std::move(p);
}

void FakeApp::add_window(std::string label) {
  std::lock_guard l(m_);
  windows_.insert(std::move(label));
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

void FakeApp::fail_call(std::string call, std::string error) {
  std::lock_guard l(m_);
  failing_[std::move(call)] = std::move(error);
}

void FakeApp::journal_window_queries(bool on) {
  std::lock_guard l(m_);
  journal_queries_ = on;
}

Journal FakeApp::calls() const {
  std::lock_guard l(m_);
  return journal_;
}

std::vector<SentEvent> FakeApp::events() const {
  std::lock_guard l(m_);
  return events_;
}

bool FakeApp::wait_for_count(std::size_t count, std::chrono::milliseconds deadline) const {
  std::unique_lock l(m_);
  return sent_.wait_for(l, deadline, [&] { return events_.size() >= count; });
}

void FakeApp::wait_tasks() {
  std::vector<std::thread> ts;
  {
    std::lock_guard l(m_);
    ts.swap(tasks_);
  }
  for (auto& t : ts) t.join();
}

Result<std::filesystem::path> FakeApp::folder(Folder which) const {
  std::lock_guard l(m_);
  auto it = folders_.find(which);
  if (it == folders_.end()) return make_error("unknown path");
  return it->second;
}

void FakeApp::emit(std::string_view event, std::string payload) {
  record("emit " + std::string(event) + " " + payload);
  send({"", std::string(event), std::move(payload)});
}

void FakeApp::emit_to(std::string_view label, std::string_view event, std::string payload) {
  record("emit_to " + std::string(label) + " " + std::string(event) + " " + payload);
  send({std::string(label), std::string(event), std::move(payload)});
}

bool FakeApp::has_window(std::string_view label) {
  std::lock_guard l(m_);
  if (journal_queries_) journal_.push_back("has_window " + std::string(label));
  return windows_.count(label) > 0;
}

std::vector<WindowInfo> FakeApp::windows() {
  std::lock_guard l(m_);
  std::vector<WindowInfo> out;
  for (const auto& w : windows_) out.push_back({w, 0, true, false});
  return out;
}

Result<void> FakeApp::focus_window(std::string_view label) { return window_call("focus", label); }

Result<void> FakeApp::show_window(std::string_view label, bool activate) {
  auto r = window_call(activate ? "show+activate" : "show", label);
  std::function<void()> hook;
  {
    std::lock_guard l(m_);
    hook = after_show_;
  }
  if (hook) hook();
  return r;
}

Result<void> FakeApp::hide_window(std::string_view label) {
  auto r = window_call("hide", label);
  std::function<void()> hook;
  {
    std::lock_guard l(m_);
    hook = after_hide_;
  }
  if (hook) hook();
  return r;
}

Result<void> FakeApp::set_focusable(std::string_view label, bool focusable) {
  return window_call(focusable ? "focusable" : "unfocusable", label);
}

Result<void> FakeApp::set_always_on_top(std::string_view label, bool on) {
  return window_call(on ? "on_top_on" : "on_top_off", label);
}

Result<void> FakeApp::request_close(std::string_view label) { return window_call("close", label); }

Result<void> FakeApp::move_resize_physical(std::string_view label, int, int, int, int) {
  return window_call("move_resize", label);
}

std::optional<std::vector<std::filesystem::path>> FakeApp::open_dialog(std::string_view parent,
                                                                       const DialogOptions& o) {
  OpenScript s;
  {
    std::lock_guard l(m_);
    s = open_;
    journal_.push_back("open_dialog " + std::string(parent));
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
    journal_.push_back("save_dialog " + std::string(parent));
  }
  if (!s) return std::nullopt;
  return s(o);
}

Result<void> FakeApp::open_url(std::string_view url) {
  record("open_url " + std::string(url));
  return {};
}

Result<void> FakeApp::open_path(const std::filesystem::path& p) {
  record("open_path " + p.string());
  return {};
}

void FakeApp::run_on_main(std::function<void()> fn) { fn(); }

bool FakeApp::on_main_thread() const { return false; }

void FakeApp::spawn_task(std::function<void()> fn) {
  std::lock_guard l(m_);
  tasks_.emplace_back(std::move(fn));
}

void FakeApp::record(std::string line) {
  std::lock_guard l(m_);
  journal_.push_back(std::move(line));
}

void FakeApp::send(SentEvent e) {
  {
    std::lock_guard l(m_);
    events_.push_back(std::move(e));
  }
  sent_.notify_all();
}

Result<void> FakeApp::window_call(std::string what, std::string_view label) {
  std::lock_guard l(m_);
  std::string line = std::move(what) + " " + std::string(label);
  journal_.push_back(line);
  if (!windows_.count(label)) return make_error("window not found");
  if (auto it = failing_.find(line); it != failing_.end()) return make_error(it->second);
  return {};
}

}  // namespace mirvane::shell::testing
