// A headless application handle for the magnifier's tests: records every event sent through it
// (in the order the calls arrived, from any thread) and lets a test wait for one with a deadline.
// Everything else answers a neutral value.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "shell/app.h"

namespace mirvane::desktop::lupa::testing {

struct SentEvent {
  std::string label;  // empty for `emit` to every window
  std::string event;
  std::string payload;
  bool operator==(const SentEvent&) const = default;
};

class FakeApp : public shell::AppHandle {
 public:
  Result<std::filesystem::path> folder(shell::Folder) const override {
    return make_error("unknown path");
  }
  void emit(std::string_view event, std::string payload_json) override {
    record({"", std::string(event), std::move(payload_json)});
  }
  void emit_to(std::string_view label, std::string_view event,
               std::string payload_json) override {
    record({std::string(label), std::string(event), std::move(payload_json)});
  }
  bool has_window(std::string_view) override { return false; }
  std::vector<shell::WindowInfo> windows() override { return {}; }
  Result<void> focus_window(std::string_view) override { return {}; }
  Result<void> show_window(std::string_view, bool) override { return {}; }
  Result<void> hide_window(std::string_view) override { return {}; }
  Result<void> set_focusable(std::string_view, bool) override { return {}; }
  Result<void> set_always_on_top(std::string_view, bool) override { return {}; }
  Result<void> request_close(std::string_view) override { return {}; }
  Result<void> move_resize_physical(std::string_view, int, int, int, int) override { return {}; }
  std::optional<std::vector<std::filesystem::path>> open_dialog(
      std::string_view, const shell::DialogOptions&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> save_dialog(std::string_view,
                                                   const shell::DialogOptions&) override {
    return std::nullopt;
  }
  Result<void> open_url(std::string_view) override { return {}; }
  Result<void> open_path(const std::filesystem::path&) override { return {}; }
  void run_on_main(std::function<void()> fn) override { fn(); }
  bool on_main_thread() const override { return false; }
  void spawn_task(std::function<void()> fn) override { fn(); }

  std::vector<SentEvent> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }

  // Waits until at least `count` events were sent; false when the deadline passes first.
  bool wait_for_count(std::size_t count,
                      std::chrono::milliseconds deadline = std::chrono::seconds(5)) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, deadline, [&] { return events_.size() >= count; });
  }

 private:
  void record(SentEvent e) {
    {
      std::lock_guard lock(mu_);
      events_.push_back(std::move(e));
    }
    cv_.notify_all();
  }

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<SentEvent> events_;
};

}  // namespace mirvane::desktop::lupa::testing
