// Reading a parsed Value as one of the dispatcher's argument kinds, with the reader's cause
// texts, which the dispatcher wraps as "invalid args `K` for command `C`: <cause>":
//   "invalid type: <found>, expected <what>"   the value has the wrong JSON kind
//   "invalid value: <found>, expected <what>"  an integer outside the kind's range
// where <found> describes the value (describe()) and <what> names the kind ("a string",
// "a sequence", "u32", "i32", "f64", "a boolean"). Pure functions, any thread; no position is
// ever added (the value has none).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/value.h"

namespace mirvane::json {

// What was found, as error texts give it: "null", "boolean `true`", "integer `-3`",
// "floating point `5.0`" (the real-number text form), "string \"a\\\"b\"" (the text in double
// quotes with quotes, backslashes and control characters escaped), "sequence", "map".
std::string describe(const Value& v);

// The dispatcher's rejection of one argument, the one builder of that text:
//   "invalid args `" + key + "` for command `" + command + "`: " + cause
std::string invalid_args(std::string_view key, std::string_view command, std::string_view cause);
// The same for the arguments as a whole (the shell's bridge, when they are not one JSON value):
//   "invalid args for command `" + command + "`: " + cause
std::string invalid_args(std::string_view command, std::string_view cause);
// The causes for an argument that is not there: "command <command> missing required key <key>",
// and "command <command> expected a value for key <key> but the IPC call used a bytes payload".
std::string missing_key(std::string_view command, std::string_view key);
std::string bytes_payload(std::string_view command, std::string_view key);

// "invalid type: " + found + ", expected " + expected; and its invalid-value sibling.
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
// "invalid length " + n + ", expected " + expected.
std::string invalid_length(std::uint64_t n, std::string_view expected);
// The quoted, escaped text of a "string ..." description (without the "string " prefix).
void append_quoted_for_description(std::string& out, std::string_view s);

Result<std::string> read_text(const Value& v);                    // a string
Result<std::vector<std::string>> read_text_list(const Value& v);  // an array of strings
// `v` is the member as found by Value::find (nullptr when absent): absent or null give none.
Result<std::optional<std::string>> read_optional_text(const Value* v);
Result<std::uint32_t> read_u32(const Value& v);  // an integer 0..4294967295
Result<std::int32_t> read_i32(const Value& v);   // an integer -2147483648..2147483647
Result<double> read_f64(const Value& v);         // any number, integers to the nearest double
Result<bool> read_flag(const Value& v);          // true or false

}  // namespace mirvane::json
