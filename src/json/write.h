// Writing JSON text, in two layouts that differ in whitespace only:
//   compact:  no whitespace between tokens (replies, event payloads, request bodies);
//   indented: each member or element on a line of its own, two spaces per nesting level, the
//             closing bracket on its own line at the opener's indentation, empty containers as
//             [] and {} on the key's line, no line break after the last brace (settings files).
// Strings escape only '"', '\\' and U+0000..U+001F (\b \t \n \f \r, else \u00xx with lower-case
// hex); every other character goes out as its UTF-8 bytes. Reals use format_real(). Writing never
// fails. Pure functions; a Writer belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace mirvane::json {

enum class Layout { compact, indented };

std::string write_compact(const Value& v);
std::string write_indented(const Value& v);
std::string write(const Value& v, Layout layout);

// The real-number text form: null when not finite; otherwise the shortest digits that read back
// to the same double, laid out plainly for decimal exponents -5..15 (0.0, 300.0, 12.5, 0.00001,
// 1000000000000000.0) and scientifically outside (1e+16, 1.5e-7); a minus sign for negatives,
// -0.0 included.
void append_real(std::string& out, double d);
std::string format_real(double d);

// A JSON string with the escaping above, quotes included: the one quoting of the program (every
// text the shell, the runner and the replies write goes through it). Script engines accept
// U+2028 and U+2029 inside string literals (JSON is part of the language since ES2019), so a
// quoted text is also a valid script literal.
void append_string(std::string& out, std::string_view s);
std::string quote(std::string_view s);

// Streaming writer: the caller emits tokens in document order and the writer places commas,
// colons, line breaks and indentation. The caller guarantees well-formed use (a key before each
// object member's value, balanced begin/end); the assertions say which call was out of place.
class Writer {
 public:
  Writer(std::string& out, Layout layout) : out_(out), layout_(layout) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view k);

  void null();
  void boolean(bool b);
  void uint(std::uint64_t u);
  void integer(std::int64_t i);
  void real(double d);
  void string(std::string_view s);
  void value(const Value& v);

 private:
  void before_value();
  void open(char c);
  void close(char c);

  std::string& out_;
  Layout layout_;
  struct Level {
    bool is_object;
    bool has_members;
  };
  std::vector<Level> levels_;
  bool after_key_ = false;
};

}  // namespace mirvane::json
