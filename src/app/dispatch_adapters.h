// The typed adapters between a command row and its body: argument kinds that read one named
// argument of a call, and reply writers that turn a body's outcome into the call's answer.
//
// A row names its body and its arguments as kind objects carrying their key, e.g.
//   row<&storage::save_config>("save_config", Mode::main, Config{"config"}, App{"appHandle"})
// and `run_row` (instantiated per row) reads each argument in that order, stops at the first
// failure with its rejection text, calls the body with the values in the same order, and
// answers. The body's parameters must take the kinds' value types in the row's order; that is
// checked at compile time.
//
// Rejection texts: a kind read from the JSON fails with json::invalid_args,
//   "invalid args `" + key + "` for command `" + name + "`: " + cause
// where cause is the bytes-payload text, the missing-key text or the value reader's text (for a
// record, its own argument operation's text, which has the same form). The calling window kind
// fails with "current webview is not a WebviewWindow", unwrapped.
//
// Threads: run_row runs on whichever thread the mode chose (the main thread, a task, the serial
// thread, or for main_worker the main thread with the body on a joined worker). It answers through the call's
// Responder exactly once; a body that throws is answered with the exception's text.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/result.h"
#include "common/thread.h"
#include "json/parse.h"
#include "json/value.h"
#include "json/value_read.h"
#include "json/write.h"
#include "shell/invoke.h"

namespace mirvane::app {

// How a command runs. main: inside the handler on the main thread, answered before it returns.
// task: the whole call moves to the shell's task runtime, which reads the arguments, runs the
// body and answers. main_worker: like main, but the body runs on a fresh thread that the handler
// joins; a body that escapes with an exception answers "Thread panicked". serial: like task, but
// on one thread of the dispatcher's own that takes the serial commands' calls one at a time in
// the order they came, for bodies that share state and may wait (the volume: a read after a set
// answers the level set, and a stalled sound server holds neither the interface nor the tasks).
enum class Mode { main, task, main_worker, serial };

inline constexpr std::size_t kMaxArgs = 8;

// The calling webview's window, for bodies that act on the window that sent the call.
struct CallingWindow {
  std::string label;
  shell::AppPtr app;
};

// One call's arguments, parsed at most once, on the thread that reads them.
class ArgSource {
 public:
  ArgSource(std::string_view command, shell::InvokeCall& call) : command_(command), call_(call) {}

  std::string_view command() const { return command_; }
  shell::InvokeCall& call() { return call_; }

  // The whole arguments value, for reading the argument `key`. Error: the full rejection text,
  // naming `key`, for the bytes payload or arguments that are not JSON.
  Result<const json::Value*> arguments(std::string_view key);
  // The member `key`, nullptr when absent (or when the arguments are not an object). Errors as
  // arguments().
  Result<const json::Value*> lookup(std::string_view key);
  // The member `key`, which must be present. Error: the full rejection text.
  Result<const json::Value*> require(std::string_view key);
  // "invalid args `key` for command `name`: cause"
  std::string rejection(std::string_view key, std::string_view cause) const;

 private:
  std::string_view command_;
  shell::InvokeCall& call_;
  bool parsed_ = false;
  std::optional<json::Value> value_;
  std::string parse_error_;
};

// --- argument kinds ---------------------------------------------------------------------------

// Each kind names itself (`kind`) for the contract the build writes for the front end, and says
// whether the page sends its value (`from_page`) or the shell supplies it.
struct KeyedKind {
  std::string_view key;
  static constexpr bool from_page = true;
};

namespace detail {
template <typename T, Result<T> (*Read)(const json::Value&)>
Result<T> read_required(ArgSource& src, std::string_view key) {
  auto v = src.require(key);
  if (!v) return make_error(v.error());
  auto r = Read(**v);
  if (!r) return make_error(src.rejection(key, r.error()));
  return std::move(r).value();
}
}  // namespace detail

struct Text : KeyedKind {
  static constexpr std::string_view kind = "text";
  using type = std::string;
  static Result<type> read(ArgSource& s, std::string_view k) {
    return detail::read_required<type, json::read_text>(s, k);
  }
};
struct TextList : KeyedKind {
  static constexpr std::string_view kind = "textList";
  using type = std::vector<std::string>;
  static Result<type> read(ArgSource& s, std::string_view k) {
    return detail::read_required<type, json::read_text_list>(s, k);
  }
};
struct OptText : KeyedKind {
  static constexpr std::string_view kind = "optionalText";
  using type = std::optional<std::string>;
  static Result<type> read(ArgSource& s, std::string_view k) {
    auto v = s.lookup(k);
    if (!v) return make_error(v.error());
    auto r = json::read_optional_text(*v);
    if (!r) return make_error(s.rejection(k, r.error()));
    return std::move(r).value();
  }
};
struct U32 : KeyedKind {
  static constexpr std::string_view kind = "u32";
  using type = std::uint32_t;
  static Result<type> read(ArgSource& s, std::string_view k) {
    return detail::read_required<type, json::read_u32>(s, k);
  }
};
struct I32 : KeyedKind {
  static constexpr std::string_view kind = "i32";
  using type = std::int32_t;
  static Result<type> read(ArgSource& s, std::string_view k) {
    return detail::read_required<type, json::read_i32>(s, k);
  }
};
struct F64 : KeyedKind {
  static constexpr std::string_view kind = "f64";
  using type = double;
  static Result<type> read(ArgSource& s, std::string_view k) {
    return detail::read_required<type, json::read_f64>(s, k);
  }
};
struct Flag : KeyedKind {
  static constexpr std::string_view kind = "flag";
  using type = bool;
  static Result<type> read(ArgSource& s, std::string_view k) {
    return detail::read_required<type, json::read_flag>(s, k);
  }
};
// Any JSON value, null included; only an absent key fails.
struct AnyJson : KeyedKind {
  static constexpr std::string_view kind = "json";
  using type = json::Value;
  static Result<type> read(ArgSource& s, std::string_view k) {
    auto v = s.require(k);
    if (!v) return make_error(v.error());
    return **v;
  }
};
// Any JSON value that may be left out: absent is none, and every present value, null included,
// is that value (a document's `base` of null is the read of a missing file).
struct OptJson : KeyedKind {
  static constexpr std::string_view kind = "optionalJson";
  using type = std::optional<json::Value>;
  static Result<type> read(ArgSource& s, std::string_view k) {
    auto v = s.lookup(k);
    if (!v) return make_error(v.error());
    if (!*v) return type();
    return type(**v);
  }
};
// A record read by its own argument operation (records::read_config_arg, read_payload_arg),
// which finds the member under the key it is named for and words the whole rejection itself;
// the row's key must be that one.
template <typename T, Result<T> (*ReadArg)(const json::Value& args, std::string_view command)>
struct RecordArg : KeyedKind {
  static constexpr std::string_view kind = "record";
  using type = T;
  static Result<type> read(ArgSource& s, std::string_view k) {
    auto args = s.arguments(k);
    if (!args) return make_error(args.error());
    return ReadArg(**args, s.command());
  }
};
// A record that may be left out: absent or null is none, any other value is read by the record's
// value reader, and a failure is rejected naming the key with the reader's text.
template <typename T, Result<T> (*Read)(const json::Value&)>
struct OptRecordArg : KeyedKind {
  static constexpr std::string_view kind = "optionalRecord";
  using type = std::optional<T>;
  static Result<type> read(ArgSource& s, std::string_view k) {
    auto v = s.lookup(k);
    if (!v) return make_error(v.error());
    if (!*v || (*v)->is_null()) return type();
    auto r = Read(**v);
    if (!r) return make_error(s.rejection(k, r.error()));
    return type(std::move(r).value());
  }
};
// The application handle as a body takes it: `shell::AppHandle&` for the call's duration, or
// `shell::AppPtr` for an owned copy that outlives it.
struct AppRef {
  shell::AppPtr ptr;
  operator shell::AppHandle&() const { return *ptr; }
  operator shell::AppPtr() const { return ptr; }
};
// The application handle; never read from the JSON.
struct App : KeyedKind {
  static constexpr std::string_view kind = "app";
  static constexpr bool from_page = false;
  using type = AppRef;
  static Result<type> read(ArgSource& s, std::string_view) { return AppRef{s.call().app}; }
};
// The calling window; never read from the JSON.
struct Window : KeyedKind {
  static constexpr std::string_view kind = "window";
  static constexpr bool from_page = false;
  using type = CallingWindow;
  static Result<type> read(ArgSource& s, std::string_view) {
    if (!s.call().from_webview_window)
      return make_error("current webview is not a WebviewWindow");
    return CallingWindow{s.call().window_label, s.call().app};
  }
};

// --- replies ----------------------------------------------------------------------------------

// A body's plain text that resolves the call even when it reports a failure (the input commands).
struct PlainText {
  std::string text;
};

// Reply<T>::write(value) -> the JSON text of a value.
template <typename T>
struct Reply;

// Records answer in their compact form, through their named reply operation. command_table.cpp
// names it for each record a command answers with: reply_of<T> = &records::reply_...
template <typename T>
using ReplyWriter = std::string (*)(const T&);
template <typename T>
inline constexpr ReplyWriter<T> reply_of = nullptr;
template <typename T>
  requires(reply_of<T> != nullptr)
struct Reply<T> {
  static std::string write(const T& v) { return reply_of<T>(v); }
};

template <>
struct Reply<bool> {
  static std::string write(bool b) { return b ? "true" : "false"; }
};
template <>
struct Reply<std::uint32_t> {
  static std::string write(std::uint32_t v) { return json::write_compact(json::Value(v)); }
};
template <>
struct Reply<std::int32_t> {
  static std::string write(std::int32_t v) { return json::write_compact(json::Value(v)); }
};
template <>
struct Reply<double> {
  static std::string write(double v) { return json::format_real(v); }
};
template <>
struct Reply<std::string> {
  static std::string write(const std::string& s) { return json::quote(s); }
};
template <>
struct Reply<PlainText> {
  static std::string write(const PlainText& t) { return Reply<std::string>::write(t.text); }
};
template <>
struct Reply<std::optional<std::string>> {
  static std::string write(const std::optional<std::string>& s) {
    return s ? Reply<std::string>::write(*s) : std::string("null");
  }
};
template <>
struct Reply<std::vector<std::string>> {
  static std::string write(const std::vector<std::string>& list) {
    std::string out;
    json::Writer w(out, json::Layout::compact);
    w.begin_array();
    for (const auto& s : list) w.string(s);
    w.end_array();
    return out;
  }
};
template <>
struct Reply<json::Value> {
  static std::string write(const json::Value& v) { return json::write_compact(v); }
};

namespace detail {

template <typename T>
struct is_result : std::false_type {};
template <typename T>
struct is_result<Result<T>> : std::true_type {
  using value_type = T;
};

// Answers `responder` with a body's outcome: a value resolves with its JSON, nothing resolves
// with null, an error text rejects.
template <typename Out>
void answer(shell::Responder& responder, Out&& out) {
  using O = std::remove_cvref_t<Out>;
  if constexpr (is_result<O>::value) {
    using T = typename is_result<O>::value_type;
    if (!out.ok()) {
      responder.reject(out.error());
    } else if constexpr (std::is_void_v<T>) {
      responder.resolve("null");
    } else {
      responder.resolve(Reply<T>::write(out.value()));
    }
  } else {
    responder.resolve(Reply<O>::write(out));
  }
}

template <auto Body, typename... Kinds, std::size_t... I>
void run_row_impl(std::string_view name, const std::array<std::string_view, kMaxArgs>& keys,
                  shell::InvokeCall& call, Mode mode, std::index_sequence<I...>) {
  ArgSource src(name, call);
  std::tuple<std::optional<typename Kinds::type>...> args;
  std::string failure;
  // Left to right, stopping at the first failure.
  bool ok = (... && [&] {
    auto r = Kinds::read(src, keys[I]);
    if (!r) {
      failure = r.error();
      return false;
    }
    std::get<I>(args).emplace(std::move(r).value());
    return true;
  }());
  if (!ok) {
    call.responder->reject(failure);
    return;
  }
  static_assert(std::is_invocable_v<decltype(Body), typename Kinds::type...>,
                "the body's parameters must take the row's argument kinds in the row's order");
  using R = std::invoke_result_t<decltype(Body), typename Kinds::type...>;
  auto invoke = [&]() -> decltype(auto) { return Body(std::move(*std::get<I>(args))...); };

  if (mode == Mode::main_worker) {
    // The worker's own outcome: the body's value (or nothing), or none when it escaped.
    using Out = std::conditional_t<std::is_void_v<R>, bool, R>;
    std::optional<Out> out;
    auto ran = run_on_thread({}, [&] {
      try {
        if constexpr (std::is_void_v<R>) {
          invoke();
          out.emplace(true);
        } else {
          out.emplace(invoke());
        }
      } catch (...) {
      }
    });
    if (!ran) call.responder->reject(ran.error());
    else if (!out) call.responder->reject("Thread panicked");
    else if constexpr (std::is_void_v<R>) call.responder->resolve("null");
    else answer(*call.responder, std::move(*out));
    return;
  }
  if constexpr (std::is_void_v<R>) {
    invoke();
    call.responder->resolve("null");
  } else {
    answer(*call.responder, invoke());
  }
}

}  // namespace detail

}  // namespace mirvane::app
