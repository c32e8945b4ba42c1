// The command table: the application's commands as one constant, sorted list of rows (name,
// arguments with their keys and kinds, mode, body), and the lookup the dispatcher uses.
//
// The table is built at compile time, sorted by name length and then by bytes, so a lookup is a
// binary search that compares lengths before bytes and nothing is built at run time. Rows are
// only ever added in command_table.cpp (see the note at its top). Pure data; any thread.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "app/dispatch_adapters.h"

namespace mirvane::app {

// An argument's kind as the contract names it (dispatch_adapters.h), and whether the page sends
// it or the shell supplies it.
struct ArgKind {
  std::string_view name;
  bool from_page = true;
};

struct CommandRow {
  std::string_view name;
  Mode mode = Mode::main;
  std::array<std::string_view, kMaxArgs> keys{};
  std::array<ArgKind, kMaxArgs> kinds{};
  std::size_t arg_count = 0;
  // Reads the arguments, runs the body and answers the call (on the caller's thread; the mode
  // decides which thread calls it). Never throws.
  void (*run)(const CommandRow& row, shell::InvokeCall& call) = nullptr;
};

namespace detail {
template <auto Body, typename... Kinds>
void run_row(const CommandRow& row, shell::InvokeCall& call) {
  try {
    run_row_impl<Body, Kinds...>(row.name, row.keys, call, row.mode,
                                 std::index_sequence_for<Kinds...>{});
  } catch (const std::exception& e) {
    // The responder ignores a second answer, so a throw after the answer costs nothing.
    call.responder->reject(e.what());
  } catch (...) {
    call.responder->reject("internal error");
  }
}
}  // namespace detail

// One row: row<&body>("name", Mode::main, Text{"url"}, App{"app"}, ...). The body takes the
// kinds' value types in the same order.
template <auto Body, typename... Kinds>
constexpr CommandRow row(std::string_view name, Mode mode, Kinds... kinds) {
  static_assert(sizeof...(Kinds) <= kMaxArgs, "raise kMaxArgs");
  CommandRow r;
  r.name = name;
  r.mode = mode;
  r.arg_count = sizeof...(Kinds);
  std::size_t i = 0;
  ((r.keys[i] = kinds.key, r.kinds[i] = ArgKind{Kinds::kind, Kinds::from_page}, ++i), ...);
  r.run = &detail::run_row<Body, Kinds...>;
  return r;
}

// Length first, then bytes: the order the lookup searches in.
constexpr bool row_name_less(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

template <std::size_t N>
constexpr std::array<CommandRow, N> sorted_rows(std::array<CommandRow, N> rows) {
  std::sort(rows.begin(), rows.end(),
            [](const CommandRow& a, const CommandRow& b) { return row_name_less(a.name, b.name); });
  return rows;
}

template <std::size_t N>
constexpr bool names_unique(const std::array<CommandRow, N>& sorted) {
  for (std::size_t i = 1; i < N; ++i)
    if (sorted[i - 1].name == sorted[i].name) return false;
  return true;
}

// The row named exactly `name` (case-sensitive, nothing trimmed) in a table sorted by
// sorted_rows, or nullptr.
const CommandRow* find_row(std::span<const CommandRow> sorted, std::string_view name);

// Every row of the application, sorted.
std::span<const CommandRow> command_table();

// Runs one call through its row by the row's mode: main and main_worker on this thread, task on
// call.app's task runtime, serial on the serial thread (started on first use; a thread that
// cannot be made answers the call with the system's reason). The call is answered exactly once.
void run_command(const CommandRow& row, shell::InvokeCall&& call);

}  // namespace mirvane::app
