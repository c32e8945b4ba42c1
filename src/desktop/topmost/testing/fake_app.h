// FakeApp: a scripted stand-in for the shell's AppHandle, for tests that must not need GTK.
//
// Folders are set per test (unset ones answer "unknown path"); windows are a set of labels whose
// always-on-top changes are recorded in `calls`; dialogs answer through scripted functions that
// also see the options they were opened with. `spawn_task` runs each task on a thread of its own
// and `wait_tasks` joins them. `run_on_main` runs the function at once on the calling thread.
// Thread-safe: every member is guarded by one mutex (held only around the bookkeeping, never
// while a scripted dialog runs).
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "shell/app.h"

namespace mirvane::testing {

class FakeApp : public shell::AppHandle {
 public:
  using OpenScript = std::function<std::optional<std::vector<std::filesystem::path>>(
      const shell::DialogOptions&)>;
  using SaveScript =
      std::function<std::optional<std::filesystem::path>(const shell::DialogOptions&)>;

  ~FakeApp() override { wait_tasks(); }

  void set_folder(shell::Folder f, std::filesystem::path p) {
    std::lock_guard l(m_);
    folders_[f] = std::move(p);
  }
  void add_window(std::string label) {
    std::lock_guard l(m_);
    windows_.insert(std::move(label));
  }
  void on_open_dialog(OpenScript s) {
    std::lock_guard l(m_);
    open_ = std::move(s);
  }
  void on_save_dialog(SaveScript s) {
    std::lock_guard l(m_);
    save_ = std::move(s);
  }
  std::vector<std::string> calls() {
    std::lock_guard l(m_);
    return calls_;
  }
  void wait_tasks() {
    std::vector<std::thread> ts;
    {
      std::lock_guard l(m_);
      ts.swap(tasks_);
    }
    for (auto& t : ts) t.join();
  }

  Result<std::filesystem::path> folder(shell::Folder which) const override {
    std::lock_guard l(m_);
    auto it = folders_.find(which);
    if (it == folders_.end()) return make_error("unknown path");
    return it->second;
  }
  void emit(std::string_view event, std::string payload) override {
    record("emit " + std::string(event) + " " + payload);
  }
  void emit_to(std::string_view label, std::string_view event, std::string payload) override {
    record("emit_to " + std::string(label) + " " + std::string(event) + " " + payload);
  }
  bool has_window(std::string_view label) override {
    std::lock_guard l(m_);
    return windows_.count(std::string(label)) > 0;
  }
  std::vector<shell::WindowInfo> windows() override {
    std::lock_guard l(m_);
    std::vector<shell::WindowInfo> out;
    for (const auto& w : windows_) out.push_back({w, 0, true, false});
    return out;
  }
  Result<void> focus_window(std::string_view label) override { return window_call("focus", label); }
  Result<void> show_window(std::string_view label, bool) override { return window_call("show", label); }
  Result<void> hide_window(std::string_view label) override { return window_call("hide", label); }
  Result<void> set_focusable(std::string_view label, bool) override {
    return window_call("set_focusable", label);
  }
  Result<void> set_always_on_top(std::string_view label, bool on) override {
    return window_call(on ? "on_top_on" : "on_top_off", label);
  }
  Result<void> request_close(std::string_view label) override { return window_call("close", label); }
  Result<void> move_resize_physical(std::string_view label, int, int, int, int) override {
    return window_call("move_resize", label);
  }

  std::optional<std::vector<std::filesystem::path>> open_dialog(
      std::string_view parent, const shell::DialogOptions& o) override {
    OpenScript s;
    {
      std::lock_guard l(m_);
      s = open_;
      calls_.push_back("open_dialog " + std::string(parent));
    }
    if (!s) return std::nullopt;
    return s(o);
  }
  std::optional<std::filesystem::path> save_dialog(std::string_view parent,
                                                   const shell::DialogOptions& o) override {
    SaveScript s;
    {
      std::lock_guard l(m_);
      s = save_;
      calls_.push_back("save_dialog " + std::string(parent));
    }
    if (!s) return std::nullopt;
    return s(o);
  }

  Result<void> open_url(std::string_view url) override {
    record("open_url " + std::string(url));
    return {};
  }
  Result<void> open_path(const std::filesystem::path& p) override {
    record("open_path " + p.string());
    return {};
  }
  void run_on_main(std::function<void()> fn) override { fn(); }
  bool on_main_thread() const override { return false; }
  void spawn_task(std::function<void()> fn) override {
    std::lock_guard l(m_);
    tasks_.emplace_back(std::move(fn));
  }

 private:
  void record(std::string s) {
    std::lock_guard l(m_);
    calls_.push_back(std::move(s));
  }
  Result<void> window_call(const char* what, std::string_view label) {
    std::lock_guard l(m_);
    calls_.push_back(std::string(what) + " " + std::string(label));
    if (!windows_.count(std::string(label))) return make_error("window not found");
    return {};
  }

  mutable std::mutex m_;
  std::map<shell::Folder, std::filesystem::path> folders_;
  std::set<std::string> windows_;
  OpenScript open_;
  SaveScript save_;
  std::vector<std::string> calls_;
  std::vector<std::thread> tasks_;
};

}  // namespace mirvane::testing
