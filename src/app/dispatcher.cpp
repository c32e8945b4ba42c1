#include "app/command_table.h"
#include "app/invoke_handler.h"

namespace mirvane::app {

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
  row.run(row, call);
}

bool app_invoke_handler(shell::InvokeCall&& call) {
  const CommandRow* row = find_row(command_table(), call.command);
  if (!row) return false;
  run_command(*row, std::move(call));
  return true;
}

}  // namespace mirvane::app
