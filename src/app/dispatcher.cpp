#include <condition_variable>
#include <deque>
#include <mutex>

#include "app/command_table.h"
#include "app/invoke_handler.h"
#include "common/thread.h"

namespace mirvane::app {
namespace {

// The serial commands' one thread. It is never joined, like the shell's own background threads:
// the process may end in the middle of a call.
class SerialLane {
 public:
  void push(const CommandRow& row, shell::InvokeCall&& call) {
    std::unique_lock lock(mu_);
    if (!started_) {
      auto made = start_detached_thread({.name = "serial-commands"}, [this] { work(); });
      if (!made) {
        lock.unlock();
        call.responder->reject(made.error());
        return;
      }
      started_ = true;
    }
    queue_.push_back(Item{&row, std::move(call)});
    cv_.notify_one();
  }

 private:
  struct Item {
    const CommandRow* row;
    shell::InvokeCall call;
  };

  [[noreturn]] void work() {
    for (;;) {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return !queue_.empty(); });
      Item item = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      item.row->run(*item.row, item.call);
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Item> queue_;
  bool started_ = false;
};

SerialLane& serial_lane() {
  static SerialLane* lane = new SerialLane();  // outlives every call, as its thread does
  return *lane;
}

}  // namespace

Result<const json::Value*> ArgSource::arguments(std::string_view key) {
  if (!call_.args_json) return make_error(rejection(key, json::bytes_payload(command_, key)));
  if (!parsed_) {
    parsed_ = true;
    auto v = json::parse(*call_.args_json);
    if (v) value_.emplace(std::move(v).value());
    else parse_error_ = v.error();
  }
  if (!value_) return make_error(rejection(key, parse_error_));
  return &*value_;
}

Result<const json::Value*> ArgSource::lookup(std::string_view key) {
  auto args = arguments(key);
  if (!args) return args;
  return (*args)->find(key);  // nullptr for a value that is not an object
}

Result<const json::Value*> ArgSource::require(std::string_view key) {
  auto v = lookup(key);
  if (!v) return v;
  if (*v == nullptr) return make_error(rejection(key, json::missing_key(command_, key)));
  return v;
}

std::string ArgSource::rejection(std::string_view key, std::string_view cause) const {
  return json::invalid_args(key, command_, cause);
}

const CommandRow* find_row(std::span<const CommandRow> sorted, std::string_view name) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), name,
                             [](const CommandRow& r, std::string_view n) { return row_name_less(r.name, n); });
  if (it == sorted.end() || it->name != name) return nullptr;
  return &*it;
}

void run_command(const CommandRow& row, shell::InvokeCall&& call) {
  if (row.mode == Mode::task) {
    // The task owns the call; the row is static data.
    auto app = call.app;
    app->spawn_task([r = &row, c = std::move(call)]() mutable { r->run(*r, c); });
    return;
  }
  if (row.mode == Mode::serial) {
    serial_lane().push(row, std::move(call));
    return;
  }
  row.run(row, call);
}

bool app_invoke_handler(shell::InvokeCall&& call) {
  const CommandRow* row = find_row(command_table(), call.command);
  if (!row) return false;
  run_command(*row, std::move(call));
  return true;
}

}  // namespace mirvane::app
