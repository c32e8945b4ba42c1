/*
 * Walks one JSON text with a single forward cursor, pos_, that never moves back. The value readers
 * first call peek_value(), which skips whitespace and leaves the cursor on the value's first byte;
 * they then take bytes until just past the value. Open arrays and objects are held as a stack of
 * bytes in open_, so a container must be read to its end before its parent is continued, and
 * skip_value() can walk nested data with a loop. Strings are returned as views into the input
 * until a backslash forces a decoded copy into scratch_. Errors are thrown, and the line and
 * column are worked out only then.
 */
#include "json/text_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include "common/utf8.h"

namespace mirvane::json {

namespace {

bool is_ws(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Answers -1 for a byte that is no hex digit, since 0 is the value of a real digit.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}


// from_chars reports overflow and underflow alike; only the decimal magnitude tells them apart.
// True when the numeral's value lies above 1 in magnitude (so the range error is an overflow).
bool magnitude_above_one(std::string_view numeral) {
  std::size_t i = 0;
  if (i < numeral.size() && numeral[i] == '-') ++i;
  long long int_digits = 0;  // digits before the point, leading zeros excluded
  long long lead_frac_zeros = 0;
  bool seen_nonzero = false;
  for (; i < numeral.size() && is_digit(numeral[i]); ++i) {
    if (numeral[i] != '0') seen_nonzero = true;
    if (seen_nonzero) ++int_digits;
  }
  if (i < numeral.size() && numeral[i] == '.') {
    for (++i; i < numeral.size() && is_digit(numeral[i]); ++i) {
      if (!seen_nonzero && numeral[i] == '0') ++lead_frac_zeros;
      else seen_nonzero = true;
    }
  }
  // With zeros only there is no first significant digit, and the exponent cannot matter: 0e999 is
  // still zero.
  if (!seen_nonzero) return false;
  long long exp = 0;
  if (i < numeral.size() && (numeral[i] == 'e' || numeral[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < numeral.size() && (numeral[i] == '+' || numeral[i] == '-')) neg = numeral[i++] == '-';
    for (; i < numeral.size() && is_digit(numeral[i]); ++i) {
      // Digits stop being added once the exponent reaches a thousand million, so it ends at
      // 9,999,999,999 at most and a very long exponent cannot overflow the long long.
      if (exp < 1'000'000'000) exp = exp * 10 + (numeral[i] - '0');
    }
    if (neg) exp = -exp;
  }
  // Decimal exponent of the first significant digit.
  long long e10 = (int_digits > 0 ? int_digits - 1 : -(lead_frac_zeros + 1)) + exp;
  // An exponent of zero or more puts the value at 1 or above. "1e400" has one integer digit and
  // gives 0 + 400, an overflow; "0.001e2" has two zeros after the point and gives -3 + 2 = -1.
  return e10 >= 0;
}

}  // namespace

void TextReader::fail_at(std::string_view cause, std::size_t looked) const {
  // fail_at_next() at the end of the text asks for one byte more than exists; the clamp keeps the
  // column from counting it.
  if (looked > text_.size()) looked = text_.size();
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < looked; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  std::string t(cause);
  t += " at line ";
  t += std::to_string(line);
  t += " column ";
  t += std::to_string(looked - line_start);
  throw TextError{std::move(t)};
}

// pos_ is the index of the next byte and therefore also the number of bytes taken so far.
void TextReader::fail(std::string_view cause) const { fail_at(cause, pos_); }
void TextReader::fail_at_next(std::string_view cause) const { fail_at(cause, pos_ + 1); }

// Callers may read text_[pos_] only after a true result.
bool TextReader::skip_ws() {
  while (pos_ < text_.size() && is_ws(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  return pos_ < text_.size();
}

// Calling it again changes nothing, because the cursor already stands on the first byte. That is
// why the read methods can repeat the check after the caller has peeked.
TextReader::Next TextReader::peek_value() {
  if (!skip_ws()) fail("EOF while parsing a value");
  switch (text_[pos_]) {
    case 'n': return Next::null;
    case 't':
    case 'f': return Next::boolean;
    case '"': return Next::string;
    case '[': return Next::array;
    case '{': return Next::object;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': return Next::number;
    default: fail_at_next("expected value");
  }
}

// Matches the rest of a literal whose first letter is already taken. What follows the literal is
// not examined: in "nullx" the null is read, and the x is reported by whichever call looks at the
// next byte.
void TextReader::expect_literal(std::string_view rest) {
  for (char c : rest) {
    if (pos_ >= text_.size()) fail("EOF while parsing a value");
    if (text_[pos_] != c) fail_at_next("expected ident");
    ++pos_;
  }
}

void TextReader::read_null() {
  if (peek_value() != Next::null) fail_at_next("expected value");
  ++pos_;
  expect_literal("ull");
}

bool TextReader::read_bool() {
  if (peek_value() != Next::boolean) fail_at_next("expected value");
  if (text_[pos_++] == 't') {
    expect_literal("rue");
    return true;
  }
  expect_literal("alse");
  return false;
}

// Expects the cursor on the '-' or first digit and leaves it on the first byte after the numeral.
// It only checks the grammar; read_number() converts the span, while skip_value() drops it.
void TextReader::scan_number(bool& is_real) {
  const std::size_t n = text_.size();
  auto digit_at = [&](std::size_t i) {
    return i < n && is_digit(static_cast<unsigned char>(text_[i]));
  };
  if (text_[pos_] == '-') ++pos_;
  if (pos_ >= n) fail("EOF while parsing a value");
  if (text_[pos_] == '0') {
    // A leading zero has to stand alone, so "01" fails on its second byte, while "0.5" and "0e1"
    // go on below.
    ++pos_;
    if (digit_at(pos_)) fail_at_next("invalid number");
  } else if (digit_at(pos_)) {
    while (digit_at(pos_)) ++pos_;
  } else {
    fail_at_next("invalid number");
  }
  is_real = false;
  if (pos_ < n && text_[pos_] == '.') {
    ++pos_;
    if (pos_ >= n) fail("EOF while parsing a value");
    if (!digit_at(pos_)) fail_at_next("invalid number");
    while (digit_at(pos_)) ++pos_;
    is_real = true;
  }
  if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (pos_ >= n) fail("EOF while parsing a value");
    if (!digit_at(pos_)) fail_at_next("invalid number");
    while (digit_at(pos_)) ++pos_;
    is_real = true;
  }
}

Number TextReader::read_number() {
  if (peek_value() != Next::number) fail_at_next("expected value");
  const std::size_t start = pos_;
  bool is_real = false;
  scan_number(is_real);
  Number num;
  num.text = text_.substr(start, pos_ - start);
  const char* first = num.text.data();
  const char* last = first + num.text.size();
  const bool negative = *first == '-';
  if (!is_real) {
    std::uint64_t magnitude = 0;
    // The sign is stepped over because from_chars takes no minus for an unsigned type. A magnitude
    // of 2^64 or more yields an error code and falls through to the big_integer form.
    auto [p, ec] = std::from_chars(first + (negative ? 1 : 0), last, magnitude);
    if (ec == std::errc{} && p == last) {
      constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
      if (!negative) {
        num.form = Number::Form::unsigned_integer;
        num.u = magnitude;
        num.d = static_cast<double>(magnitude);
        return num;
      }
      if (magnitude == 0) {  // "-0" is the whole number zero
        num.form = Number::Form::unsigned_integer;
        // u keeps its default 0, so the minus sign survives only in d.
        num.d = -0.0;
        return num;
      }
      if (magnitude <= kMinMagnitude) {
        num.form = Number::Form::negative_integer;
        // 2^63 is one more than the largest int64, so this magnitude cannot be cast and then
        // negated like the others.
        num.i = magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                           : -static_cast<std::int64_t>(magnitude);
        num.d = static_cast<double>(num.i);
        return num;
      }
    }
    // Reached by 18446744073709551616, which does not fit the unsigned type, and by
    // -9223372036854775809, whose magnitude fits it but which lies below the int64 range.
    num.form = Number::Form::big_integer;
  } else {
    num.form = Number::Form::real;
  }
  double d = 0.0;
  auto [p, ec] = std::from_chars(first, last, d);
  // On a range error from_chars leaves d as it was, so the underflow result is set by hand:
  // -1e-400 becomes -0.0. A whole number with 400 digits also comes this way and fails as an
  // overflow.
  if (ec == std::errc::result_out_of_range) {
    if (magnitude_above_one(num.text)) fail("number out of range");
    d = negative ? -0.0 : 0.0;
  } else if (ec != std::errc{} || p != last) {
    fail("invalid number");
  }
  if (std::isinf(d)) fail("number out of range");
  num.d = d;
  return num;
}

std::size_t TextReader::utf8_length() const {
  const auto* s = reinterpret_cast<const unsigned char*>(text_.data());
  const std::size_t n = text_.size();
  const std::size_t i = pos_;
  unsigned char c = s[i];
  // The bounds test comes first, so a sequence cut short by the end of the text counts as invalid
  // and is not read past.
  auto cont = [&](std::size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return i + k < n && s[i + k] >= lo && s[i + k] <= hi;
  };
  // Lead bytes 0x80 to 0xC1 match no branch and yield 0: they are continuation bytes or could only
  // start an overlong form.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  // After 0xE0 a second byte below 0xA0 would be an overlong form of a code point that fits two
  // bytes.
  if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  // The upper bound 0x9F keeps out the surrogates U+D800 to U+DFFF, which UTF-8 does not allow.
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  // The upper bound 0x8F stops at U+10FFFF, the last code point.
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

std::string_view TextReader::read_string() {
  if (peek_value() != Next::string) fail_at_next("expected value");
  ++pos_;
  const std::size_t start = pos_;
  const std::size_t n = text_.size();
  while (true) {
    if (pos_ >= n) fail("EOF while parsing a string");
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      std::string_view s = text_.substr(start, pos_ - start);
      ++pos_;
      return s;
    }
    // The cursor is still on the backslash, and the bytes from start up to it have been checked,
    // so they can be copied as they are.
    if (c == '\\') return read_string_slow(start);
    if (c < 0x20) fail_at_next("control character (\\u0000-\\u001F) found while parsing a string");
    if (c < 0x80) {
      ++pos_;
    } else {
      std::size_t len = utf8_length();
      if (len == 0) fail_at_next("invalid unicode code point");
      pos_ += len;
    }
  }
}

// Replaces whatever scratch_ held, so a view returned for an earlier escaped string is no longer
// valid.
std::string_view TextReader::read_string_slow(std::size_t start) {
  scratch_.assign(text_.data() + start, pos_ - start);
  const std::size_t n = text_.size();
  while (true) {
    if (pos_ >= n) fail("EOF while parsing a string");
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      ++pos_;
      return scratch_;
    }
    if (c == '\\') {
      read_escape();
    } else if (c < 0x20) {
      fail_at_next("control character (\\u0000-\\u001F) found while parsing a string");
    } else if (c < 0x80) {
      scratch_ += static_cast<char>(c);
      ++pos_;
    } else {
      std::size_t len = utf8_length();
      if (len == 0) fail_at_next("invalid unicode code point");
      scratch_.append(text_.data() + pos_, len);
      pos_ += len;
    }
  }
}

// Enters with the cursor on the backslash and leaves it after the escape. Until the last line the
// cursor rests on the last byte examined, so that errors count that byte through fail_at_next().
void TextReader::read_escape() {
  const std::size_t n = text_.size();
  ++pos_;  // the backslash
  if (pos_ >= n) fail("EOF while parsing a string");
  const char e = text_[pos_];
  switch (e) {
    case '"': scratch_ += '"'; break;
    case '\\': scratch_ += '\\'; break;
    case '/': scratch_ += '/'; break;
    case 'b': scratch_ += '\b'; break;
    case 'f': scratch_ += '\f'; break;
    case 'n': scratch_ += '\n'; break;
    case 'r': scratch_ += '\r'; break;
    case 't': scratch_ += '\t'; break;
    case 'u': {
      // Steps before each read: it starts on the 'u' and ends on the fourth digit, which the
      // closing ++pos_ of the method then takes.
      auto read_hex4 = [&]() -> std::uint32_t {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
          ++pos_;
          if (pos_ >= n) fail("EOF while parsing a string");
          int h = hex_value(static_cast<unsigned char>(text_[pos_]));
          if (h < 0) fail_at_next("invalid escape");
          v = v * 16 + static_cast<std::uint32_t>(h);
        }
        return v;
      };
      std::uint32_t cp = read_hex4();
      if (cp >= 0xDC00 && cp <= 0xDFFF) fail_at_next("invalid unicode code point");
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        // A high surrogate must be followed by the escape of its low half.
        for (char want : {'\\', 'u'}) {
          ++pos_;
          if (pos_ >= n) fail("EOF while parsing a string");
          if (text_[pos_] != want) fail_at_next("lone leading surrogate in hex escape");
        }
        std::uint32_t lo = read_hex4();
        if (lo < 0xDC00 || lo > 0xDFFF) fail_at_next("invalid unicode code point");
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
      }
      append_utf8(scratch_, cp);
      break;
    }
    default: fail_at_next("invalid escape");
  }
  ++pos_;
}

void TextReader::begin_object() {
  if (peek_value() != Next::object) fail_at_next("expected value");
  ++pos_;
  open_ += 'o';
}

// Works on the top byte of open_, so a container opened as a member's value must have been read to
// its end first.
bool TextReader::next_key(std::string_view& key) {
  if (!skip_ws()) fail("EOF while parsing an object");
  char c = text_[pos_];
  if (c == '}') {
    ++pos_;
    open_.pop_back();
    return false;
  }
  // The closing brace was handled above, so after an earlier member only a comma may follow here.
  // In a fresh object a comma falls through to the key check and fails there.
  if (open_.back() == 'O') {
    if (c != ',') fail_at_next("expected `,` or `}`");
    ++pos_;
    if (!skip_ws()) fail("EOF while parsing a value");
    c = text_[pos_];
    if (c == '}') fail_at_next("trailing comma");
  }
  if (c != '"') fail_at_next("key must be a string");
  open_.back() = 'O';
  // A key with an escape lies in scratch_, and reading the member's string value may overwrite it.
  key = read_string();
  return true;
}

void TextReader::begin_member_value() {
  if (!skip_ws()) fail("EOF while parsing an object");
  if (text_[pos_] != ':') fail_at_next("expected `:`");
  ++pos_;
}

void TextReader::begin_array() {
  if (peek_value() != Next::array) fail_at_next("expected value");
  ++pos_;
  open_ += 'a';
}

// Leaves the element itself unread. For "[,1]" it returns true with the cursor on the comma, and
// the following peek_value() reports "expected value".
bool TextReader::next_element() {
  if (!skip_ws()) fail("EOF while parsing a list");
  const char c = text_[pos_];
  if (c == ']') {
    ++pos_;
    open_.pop_back();
    return false;
  }
  if (open_.back() == 'A') {
    if (c != ',') fail_at_next("expected `,` or `]`");
    ++pos_;
    if (!skip_ws()) fail("EOF while parsing a value");
    if (text_[pos_] == ']') fail_at_next("trailing comma");
  }
  open_.back() = 'A';
  return true;
}

void TextReader::end_array_exactly() {
  if (!skip_ws()) fail("EOF while parsing a list");
  const char c = text_[pos_];
  if (c == ']') {
    ++pos_;
    open_.pop_back();
    return;
  }
  if (c == ',') {
    ++pos_;
    // The comma is taken first so that a bracket after it can be told from a surplus element. With
    // two slots read, "[1,2,3]" fails on the 3, at column 6.
    if (skip_ws() && text_[pos_] == ']') fail_at_next("trailing comma");
  }
  fail_at_next("trailing characters");
}

// The depth at entry marks when the value is complete. For "[1,{}]" the array is pushed, 1 is
// read, the object is pushed and popped at its brace, and the bracket pops the array, which brings
// the depth back to base.
void TextReader::skip_value() {
  const std::size_t base = open_.size();
  while (true) {
    switch (peek_value()) {
      case Next::null: read_null(); break;
      case Next::boolean: read_bool(); break;
      case Next::number: {
        bool is_real = false;
        scan_number(is_real);  // well-formed is enough: a skipped value is never converted
        break;
      }
      // The string is still checked and, if it has an escape, decoded, so skipping can overwrite a
      // view read earlier.
      case Next::string: read_string(); break;
      case Next::array: begin_array(); break;
      case Next::object: begin_object(); break;
    }
    // Close every container that has ended; stop at the next value to read.
    while (open_.size() > base) {
      const char top = open_.back();
      if (top == 'a' || top == 'A') {
        // A false result has already popped the container, so the loop goes on with its parent.
        if (next_element()) break;
      } else {
        std::string_view key;
        if (next_key(key)) {
          begin_member_value();
          break;
        }
      }
    }
    if (open_.size() == base) return;
  }
}

std::string_view TextReader::skip_value_text() {
  // Called only to move past leading whitespace, so that start is the value's first byte.
  peek_value();
  const std::size_t start = pos_;
  skip_value();
  return text_.substr(start, pos_ - start);
}

// Without this call, text after the value would go unnoticed.
void TextReader::finish() {
  if (skip_ws()) fail_at_next("trailing characters");
}

}  // namespace mirvane::json
