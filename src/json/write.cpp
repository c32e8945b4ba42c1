/*
 * Produces JSON text by appending to a string the caller owns. Two free functions form numbers and
 * quoted strings, and Writer puts the punctuation around them; write() lets a Writer walk a whole
 * Value. Writer keeps a stack of open containers and a flag for a key still waiting for its value.
 * Values and opening brackets first pass through before_value(), which uses that state to decide
 * on a comma and a line break.
 */
#include "json/write.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace mirvane::json {

void append_real(std::string& out, double d) {
  // JSON has no spelling for infinity or NaN.
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  // This comparison holds for both zeros, so the sign has to be read from the sign bit.
  if (d == 0.0) {
    out += std::signbit(d) ? "-0.0" : "0.0";
    return;
  }
  // Shortest round-trip digits in scientific form ("d.ddde±XX"), then laid out our own way.
  char buf[40];
  // The longest output, such as -1.7976931348623157e+308, has 24 characters, so the buffer
  // suffices and the error code needs no check.
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e_at = sci.find('e');
  // The shortest round-trip form of a double has at most 17 digits.
  char digit_buf[20];
  std::size_t digit_count = 0;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') digit_buf[digit_count++] = c;
  }
  const std::string_view digits(digit_buf, digit_count);
  int exp = 0;
  std::string_view exp_text = sci.substr(e_at + 1);
  // from_chars does not accept a leading plus, so the sign is read and removed separately: "e-05"
  // gives 5, then -5.
  const bool exp_negative = exp_text.front() == '-';
  exp_text.remove_prefix(1);  // the sign to_chars always writes
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp);
  if (exp_negative) exp = -exp;

  const int n = static_cast<int>(digits.size());
  if (exp >= -5 && exp <= 15) {
    // The digits end at or before the decimal point, so zeros fill the gap: 300 has digits "3" and
    // exponent 2, which adds two zeros and then ".0". That ending keeps the number a real when it
    // is read back.
    if (exp >= n - 1) {
      out += digits;
      out.append(static_cast<std::size_t>(exp - n + 1), '0');
      out += ".0";
    } else if (exp >= 0) {
      // The point falls inside the digits: 12.5 has digits "125" and exponent 1, so two digits go
      // before it.
      out += digits.substr(0, static_cast<std::size_t>(exp + 1));
      out += '.';
      out += digits.substr(static_cast<std::size_t>(exp + 1));
    } else {
      out += "0.";
      // For 0.00001 the exponent is -5, which puts four zeros between the point and the digit "1".
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out += digits;
    }
    return;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += exp < 0 ? "e-" : "e+";
  char exp_buf[8];
  // The exponent is written again from the integer to lose the padding of to_chars: "1e-06"
  // becomes 1e-6.
  auto exp_end = std::to_chars(exp_buf, exp_buf + sizeof exp_buf, std::abs(exp)).ptr;
  out.append(exp_buf, exp_end);
}

std::string format_real(double d) {
  std::string s;
  append_real(s, d);
  return s;
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  append_string(out, s);
  return out;
}

void append_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the pending run of bytes that need no escape
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Unescaped bytes are copied in runs, not one at a time. In a"b the quote at index 1 flushes
    // "a", the next run starts at index 2, and the append after the loop writes "b".
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void Writer::before_value() {
  if (levels_.empty()) return;
  // key() has already written the comma and indentation for this member, so the value follows
  // directly on the same line.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  Level& top = levels_.back();
  assert(!top.is_object && "json::Writer: an object member needs key() before its value");
  if (top.has_members) out_ += ',';
  top.has_members = true;
  if (layout_ == Layout::indented) {
    out_ += '\n';
    out_.append(levels_.size() * 2, ' ');
  }
}

void Writer::open(char c) {
  before_value();
  out_ += c;
  // Pushed only after before_value(), which must place the comma and indentation by the parent's
  // state, not by that of the new container.
  levels_.push_back(Level{c == '{', false});
}

void Writer::close(char c) {
  assert(!levels_.empty() && !after_key_ && "json::Writer: unbalanced end or a key without value");
  const Level top = levels_.back();
  assert(top.is_object == (c == '}') && "json::Writer: end_object/end_array mismatch");
  // Popping before the indentation is measured puts the closing bracket at the depth of its
  // opener. A container without members skips the line break and stays [] or {}.
  levels_.pop_back();
  if (top.has_members && layout_ == Layout::indented) {
    out_ += '\n';
    out_.append(levels_.size() * 2, ' ');
  }
  out_ += c;
}

void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }

void Writer::key(std::string_view k) {
  assert(!levels_.empty() && levels_.back().is_object && !after_key_ &&
         "json::Writer: key() outside an object or twice in a row");
  Level& top = levels_.back();
  if (top.has_members) out_ += ',';
  // Has to be set here, because before_value() returns early after a key and leaves the flag
  // alone.
  top.has_members = true;
  if (layout_ == Layout::indented) {
    out_ += '\n';
    out_.append(levels_.size() * 2, ' ');
  }
  append_string(out_, k);
  out_ += layout_ == Layout::indented ? ": " : ":";
  after_key_ = true;
}

void Writer::null() {
  before_value();
  out_ += "null";
}
void Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}
void Writer::uint(std::uint64_t u) {
  before_value();
  // The longest 64-bit integers, signed or unsigned, take 20 characters, so this cannot overflow.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, u);
  out_.append(buf, r.ptr);
}
void Writer::integer(std::int64_t i) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, r.ptr);
}
void Writer::real(double d) {
  before_value();
  append_real(out_, d);
}
void Writer::string(std::string_view s) {
  before_value();
  append_string(out_, s);
}

// Calls itself once per nesting level, so the call depth follows the depth of the document.
void Writer::value(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::null: null(); break;
    case Value::Kind::boolean: boolean(v.as_bool()); break;
    case Value::Kind::integer:
      if (v.is_u64()) uint(v.as_u64());
      else integer(v.as_i64());
      break;
    case Value::Kind::real: real(v.as_double()); break;
    case Value::Kind::string: string(v.as_string()); break;
    case Value::Kind::array:
      begin_array();
      for (const Value& e : v.as_array()) value(e);
      end_array();
      break;
    case Value::Kind::object:
      begin_object();
      for (const auto& [k, m] : v.as_object()) {
        key(k);
        value(m);
      }
      end_object();
      break;
  }
}

std::string write(const Value& v, Layout layout) {
  std::string out;
  // The writer holds only a reference to out, which therefore has to outlive it.
  Writer w(out, layout);
  w.value(v);
  return out;
}
std::string write_compact(const Value& v) { return write(v, Layout::compact); }
std::string write_indented(const Value& v) { return write(v, Layout::indented); }

}  // namespace mirvane::json
