/*
 * Turns a parsed Value into a plain C++ type, or into an error text that says what was found. Each
 * reader checks the kind first and, for the bounded integers, the range second. A failure is built
 * from describe() plus invalid_type() or invalid_value(), so the wording stays the same across the
 * readers. The outer texts around a cause are joined by separate builders, which the readers do
 * not call. No state is kept between calls.
 */
#include "json/value_read.h"

#include <limits>

#include "json/write.h"

namespace mirvane::json {

// Works byte by byte and passes bytes from 0x80 up unchanged, so UTF-8 sequences stay whole. The
// result is for people and is not JSON: NUL becomes \0 and DEL is escaped too, unlike in
// append_string().
void append_quoted_for_description(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : s) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and be taken for a control
    // character without this cast.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xF];
          out += '}';
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

std::string describe(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::null: return "null";
    case Value::Kind::boolean: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Value::Kind::integer:
      // An integer is held either as unsigned or, when negative, as signed. Testing is_u64() first
      // picks the accessor that will not assert: 5 goes through as_u64(), -3 through as_i64().
      return "integer `" + (v.is_u64() ? std::to_string(v.as_u64()) : std::to_string(v.as_i64())) +
             "`";
    case Value::Kind::real: return "floating point `" + format_real(v.as_double()) + "`";
    case Value::Kind::string: {
      std::string s = "string ";
      append_quoted_for_description(s, v.as_string());
      return s;
    }
    case Value::Kind::array: return "sequence";
    case Value::Kind::object: return "map";
  }
  return {};
}

// The key comes before the command here, but missing_key() and bytes_payload() take the command
// first. The parameters share one type, so the compiler does not notice a swap.
std::string invalid_args(std::string_view key, std::string_view command, std::string_view cause) {
  std::string t = "invalid args `";
  t += key;
  t += "` for command `";
  t += command;
  t += "`: ";
  t += cause;
  return t;
}

std::string invalid_args(std::string_view command, std::string_view cause) {
  std::string t = "invalid args for command `";
  t += command;
  t += "`: ";
  t += cause;
  return t;
}

std::string missing_key(std::string_view command, std::string_view key) {
  std::string t = "command ";
  t += command;
  t += " missing required key ";
  t += key;
  return t;
}

std::string bytes_payload(std::string_view command, std::string_view key) {
  std::string t = "command ";
  t += command;
  t += " expected a value for key ";
  t += key;
  t += " but the IPC call used a bytes payload";
  return t;
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  std::string s = "invalid type: ";
  s += found;
  s += ", expected ";
  s += expected;
  return s;
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  std::string s = "invalid value: ";
  s += found;
  s += ", expected ";
  s += expected;
  return s;
}

std::string invalid_length(std::uint64_t n, std::string_view expected) {
  std::string s = "invalid length ";
  s += std::to_string(n);
  s += ", expected ";
  s += expected;
  return s;
}

Result<std::string> read_text(const Value& v) {
  if (!v.is_string()) return make_error(invalid_type(describe(v), "a string"));
  return v.as_string();
}

Result<std::vector<std::string>> read_text_list(const Value& v) {
  if (!v.is_array()) return make_error(invalid_type(describe(v), "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.as_array().size());
  for (const Value& e : v.as_array()) {
    // The first element that is not a string ends the read, and its own description goes into the
    // error, not that of the list. The strings gathered so far are dropped.
    if (!e.is_string()) return make_error(invalid_type(describe(e), "a string"));
    out.push_back(e.as_string());
  }
  return out;
}

Result<std::optional<std::string>> read_optional_text(const Value* v) {
  // The pointer test has to come first, since an absent member has no Value to ask.
  if (v == nullptr || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return make_error(invalid_type(describe(*v), "a string"));
  return std::optional<std::string>(v->as_string());
}

Result<std::uint32_t> read_u32(const Value& v) {
  if (!v.is_integer()) return make_error(invalid_type(describe(v), "u32"));
  // A negative integer has the right kind but no unsigned form, so -1 is reported as an invalid
  // value, not an invalid type. The is_u64() test also guards as_u64(), which asserts.
  if (!v.is_u64() || v.as_u64() > std::numeric_limits<std::uint32_t>::max()) {
    return make_error(invalid_value(describe(v), "u32"));
  }
  return static_cast<std::uint32_t>(v.as_u64());
}

Result<std::int32_t> read_i32(const Value& v) {
  if (!v.is_integer()) return make_error(invalid_type(describe(v), "i32"));
  // is_i64() guards both as_i64() calls: an integer of 2^63 or more would assert there, and
  // instead ends up in the same range error as 2147483648.
  if (!v.is_i64() || v.as_i64() < std::numeric_limits<std::int32_t>::min() ||
      v.as_i64() > std::numeric_limits<std::int32_t>::max()) {
    return make_error(invalid_value(describe(v), "i32"));
  }
  return static_cast<std::int32_t>(v.as_i64());
}

Result<double> read_f64(const Value& v) {
  if (!v.is_number()) return make_error(invalid_type(describe(v), "f64"));
  return v.as_double();
}

Result<bool> read_flag(const Value& v) {
  if (!v.is_bool()) return make_error(invalid_type(describe(v), "a boolean"));
  return v.as_bool();
}

}  // namespace mirvane::json
