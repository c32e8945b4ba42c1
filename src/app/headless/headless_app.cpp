#include "app/headless/headless_app.h"

#include <cstdlib>
#include <limits>

#include "shell/portable/folders.h"

namespace mirvane::app::headless {

namespace {

constexpr const char* kNoWindow = "window not found";
// What the GTK shell answers when X rejects a geometry (BadValue for a zero or oversized size).
constexpr const char* kXError = "X error: BadValue (integer parameter out of range for operation)";

bool fits_x11(int x, int y, int w, int h) {
  auto pos_ok = [](int v) { return v >= -32768 && v <= 32767; };
  auto size_ok = [](int v) { return v >= 1 && v <= 32767; };
  return pos_ok(x) && pos_ok(y) && size_ok(w) && size_ok(h);
}

}  // namespace

Folders folders_from_environment() {
  const shell::FolderEnvironment env = shell::current_folder_environment();
  auto get = [&](shell::Folder f) -> std::optional<std::filesystem::path> {
    auto r = shell::resolve_folder(f, env);
    if (!r) return std::nullopt;
    return *r;
  };
  return Folders{get(shell::Folder::AppData), get(shell::Folder::LocalData),
                 get(shell::Folder::Resource)};
}

HeadlessApp::HeadlessApp(Folders folders, unsigned task_workers)
    : folders_(std::move(folders)), main_thread_(std::this_thread::get_id()) {
  if (task_workers == 0) task_workers = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < task_workers; ++i)
    workers_.emplace_back([t = tasks_] { worker_loop(t); });
}

HeadlessApp::~HeadlessApp() {
  {
    std::lock_guard lk(tasks_->mu);
    tasks_->stopping = true;
    tasks_->held = false;
  }
  tasks_->cv.notify_all();
  for (auto& w : workers_) {
    if (w.get_id() == std::this_thread::get_id()) w.detach();  // it ends on its own
    else w.join();
  }
}

void HeadlessApp::worker_loop(const std::shared_ptr<Tasks>& t) {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lk(t->mu);
      t->cv.wait(lk, [&] { return (!t->queue.empty() && !t->held) || (t->stopping && t->queue.empty()); });
      if (t->queue.empty()) return;
      fn = std::move(t->queue.front());
      t->queue.pop_front();
    }
    fn();
  }
}

void HeadlessApp::add_window(std::string label) {
  std::lock_guard lk(mu_);
  auto& w = windows_[label];
  w.info.label = std::move(label);
  w.info.native_id = next_native_id_++;
  w.info.visible = true;
  w.geometry = Geometry{0, 0, 200, 100};
}

std::optional<Geometry> HeadlessApp::geometry(std::string_view label) const {
  std::lock_guard lk(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second.geometry;
}

std::vector<RecordedEvent> HeadlessApp::take_events() {
  std::lock_guard lk(mu_);
  return std::exchange(events_, {});
}

std::vector<Opened> HeadlessApp::take_opened() {
  std::lock_guard lk(mu_);
  return std::exchange(opened_, {});
}

void HeadlessApp::set_opener_failure(std::optional<std::string> text) {
  std::lock_guard lk(mu_);
  opener_failure_ = std::move(text);
}

void HeadlessApp::set_moves_fail(bool fail) {
  std::lock_guard lk(mu_);
  moves_fail_ = fail;
}

void HeadlessApp::script_open_dialog(std::optional<std::vector<std::filesystem::path>> answer) {
  std::lock_guard lk(mu_);
  open_script_.push_back(std::move(answer));
}

void HeadlessApp::script_save_dialog(std::optional<std::filesystem::path> answer) {
  std::lock_guard lk(mu_);
  save_script_.push_back(std::move(answer));
}

std::vector<DialogRecord> HeadlessApp::dialogs_shown() const {
  std::lock_guard lk(mu_);
  return dialogs_;
}

void HeadlessApp::hold_tasks(bool hold) {
  {
    std::lock_guard lk(tasks_->mu);
    tasks_->held = hold;
  }
  tasks_->cv.notify_all();
}

std::size_t HeadlessApp::pump_main() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lk(main_mu_);
      if (main_queue_.empty()) return ran;
      fn = std::move(main_queue_.front());
      main_queue_.pop_front();
    }
    fn();
    ++ran;
  }
}

void HeadlessApp::wait_for_main_work(std::chrono::steady_clock::time_point until) {
  std::unique_lock lk(main_mu_);
  main_cv_.wait_until(lk, until, [&] { return !main_queue_.empty(); });
}

Result<std::filesystem::path> HeadlessApp::folder(shell::Folder which) const {
  const std::optional<std::filesystem::path>* f = nullptr;
  switch (which) {
    case shell::Folder::AppData: f = &folders_.app_data; break;
    case shell::Folder::LocalData: f = &folders_.local_data; break;
    case shell::Folder::Resource: f = &folders_.resource; break;
  }
  if (!f || !f->has_value()) return make_error("unknown path");
  return **f;
}

void HeadlessApp::emit(std::string_view event, std::string payload_json) {
  std::lock_guard lk(mu_);
  events_.push_back({std::string(event), std::nullopt, std::move(payload_json)});
}

void HeadlessApp::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  std::lock_guard lk(mu_);
  events_.push_back({std::string(event), std::string(label), std::move(payload_json)});
}

bool HeadlessApp::has_window(std::string_view label) {
  std::lock_guard lk(mu_);
  return windows_.find(label) != windows_.end();
}

std::vector<shell::WindowInfo> HeadlessApp::windows() {
  std::lock_guard lk(mu_);
  std::vector<shell::WindowInfo> out;
  for (const auto& [_, w] : windows_) out.push_back(w.info);
  return out;
}

Result<void> HeadlessApp::with_window(std::string_view label, const std::function<void(Window&)>& fn) {
  std::lock_guard lk(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return make_error(kNoWindow);
  fn(it->second);
  return {};
}

Result<void> HeadlessApp::focus_window(std::string_view label) {
  return with_window(label, [](Window&) {});
}
Result<void> HeadlessApp::show_window(std::string_view label, bool) {
  return with_window(label, [](Window& w) { w.info.visible = true; });
}
Result<void> HeadlessApp::hide_window(std::string_view label) {
  return with_window(label, [](Window& w) { w.info.visible = false; });
}
Result<void> HeadlessApp::set_focusable(std::string_view label, bool) {
  return with_window(label, [](Window&) {});
}
Result<void> HeadlessApp::set_always_on_top(std::string_view label, bool on) {
  return with_window(label, [on](Window& w) { w.info.always_on_top = on; });
}

Result<void> HeadlessApp::request_close(std::string_view label) {
  // Like the shell: the close happens later, when the main loop gets to it.
  run_on_main([this, l = std::string(label)] {
    std::lock_guard lk(mu_);
    windows_.erase(l);
  });
  return {};
}

Result<void> HeadlessApp::move_resize_physical(std::string_view label, int x, int y, int w, int h) {
  std::lock_guard lk(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return make_error(kNoWindow);
  if (moves_fail_ || !fits_x11(x, y, w, h)) return make_error(kXError);
  it->second.geometry = Geometry{x, y, w, h};
  return {};
}

std::optional<std::vector<std::filesystem::path>> HeadlessApp::open_dialog(
    std::string_view parent_label, const shell::DialogOptions& options) {
  std::lock_guard lk(mu_);
  dialogs_.push_back({false, std::string(parent_label), options});
  if (open_script_.empty()) return std::nullopt;
  auto a = std::move(open_script_.front());
  open_script_.pop_front();
  return a;
}

std::optional<std::filesystem::path> HeadlessApp::save_dialog(std::string_view parent_label,
                                                              const shell::DialogOptions& options) {
  std::lock_guard lk(mu_);
  dialogs_.push_back({true, std::string(parent_label), options});
  if (save_script_.empty()) return std::nullopt;
  auto a = std::move(save_script_.front());
  save_script_.pop_front();
  return a;
}

Result<void> HeadlessApp::open_url(std::string_view url) {
  std::lock_guard lk(mu_);
  if (opener_failure_) return make_error(*opener_failure_);
  opened_.push_back({Opened::Url, std::string(url)});
  return {};
}

Result<void> HeadlessApp::open_path(const std::filesystem::path& path) {
  std::lock_guard lk(mu_);
  if (opener_failure_) return make_error(*opener_failure_);
  opened_.push_back({Opened::Path, path.string()});
  return {};
}

void HeadlessApp::run_on_main(std::function<void()> fn) {
  {
    std::lock_guard lk(main_mu_);
    main_queue_.push_back(std::move(fn));
  }
  main_cv_.notify_all();
}

bool HeadlessApp::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

void HeadlessApp::spawn_task(std::function<void()> fn) {
  {
    std::lock_guard lk(tasks_->mu);
    tasks_->queue.push_back(std::move(fn));
  }
  tasks_->cv.notify_one();
}

}  // namespace mirvane::app::headless
