// A streaming reader over one JSON text, token by token, for code that maps the text straight
// into its own types (the record readers, and parse() itself) without building a Value first.
//
// Every failure throws TextError, whose text is the cause followed by " at line L column C":
// L counts lines from 1 (a line ends with a line feed, so "\r\n" starts the next line after the
// "\n"), C counts the bytes of line L up to and including the last byte the reader had taken or
// looked at, 0 when none. Syntax causes are the reader's own texts ("expected value",
// "EOF while parsing a value", "trailing comma", "trailing characters", "number out of range",
// ...); callers raise their mapping causes through fail(). Not thread-safe; one reader per text.
// The text must outlive the reader and every string_view it hands out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirvane::json {

struct TextError {
  std::string text;  // cause + " at line L column C"
};

// A numeral as read. `d` is always the nearest double (an underflow gives a signed zero); an
// overflow of a real fails as "number out of range" while reading.
struct Number {
  enum class Form {
    unsigned_integer,  // no fraction or exponent, 0..2^64-1: `u`
    negative_integer,  // no fraction or exponent, -2^63..-1: `i`
    big_integer,       // no fraction or exponent, beyond 64 bits: only `text` and `d`
    real,              // a fraction or an exponent: `d`
  };
  Form form = Form::unsigned_integer;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0.0;
  std::string_view text;  // the numeral as written
  bool is_whole() const { return form != Form::real; }
};

class TextReader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}

  enum class Next { null, boolean, number, string, array, object };

  // Skips whitespace and tells what the next value is, from its first byte, without taking it.
  // Fails with "EOF while parsing a value" at the end and "expected value" on any other byte.
  Next peek_value();

  // Each reads one value of its kind; call after peek_value() said so (they check anyway).
  void read_null();
  bool read_bool();
  Number read_number();
  // The string's decoded text. Points into the input when the string holds no escape, else into
  // a scratch buffer that the next read_string() reuses.
  std::string_view read_string();

  // Objects: begin_object() takes the '{'. next_key() takes the comma before a later member and
  // the member's key, and stops before the colon; it returns false once the '}' is taken.
  // begin_member_value() takes the colon, after which the caller reads or skips the value.
  void begin_object();
  bool next_key(std::string_view& key);
  void begin_member_value();

  // Arrays: begin_array() takes the '['; next_element() takes the comma before a later element
  // and returns true when an element follows, false once the ']' is taken.
  void begin_array();
  bool next_element();
  // For a fixed-length array read to its last slot: takes the ']', or fails with "trailing
  // comma" (a comma and the bracket follow) or "trailing characters" (anything else follows).
  void end_array_exactly();

  // Skips one well-formed value of any kind and any depth (no nesting limit: no recursion).
  void skip_value();
  // Skips one value as skip_value() does and answers its text as written, from its first byte
  // to its last (a view into the input).
  std::string_view skip_value_text();

  // Whitespace to the end of the text, else "trailing characters".
  void finish();

  // Throws TextError with `cause` and the position of the last byte taken.
  [[noreturn]] void fail(std::string_view cause) const;
  // Throws TextError with `cause`, counting the next byte (the one a peek looked at) as seen.
  [[noreturn]] void fail_at_next(std::string_view cause) const;

 private:
  [[noreturn]] void fail_at(std::string_view cause, std::size_t looked) const;
  bool skip_ws();  // false at the end of the text
  void expect_literal(std::string_view rest);
  void scan_number(bool& is_real);
  std::string_view read_string_slow(std::size_t start);
  void read_escape();
  // Length of the valid UTF-8 sequence at pos_ (a byte >= 0x80), 0 when invalid.
  std::size_t utf8_length() const;

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string scratch_;
  // One byte per open container: 'a'/'o' before its first element or member, 'A'/'O' after.
  std::string open_;
};

}  // namespace mirvane::json
