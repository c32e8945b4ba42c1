/*
 * Turns a Range header value into a decision: send the whole file, send one stretch of it, or
 * refuse. parse_range narrows the text from unit to single range to two positions, and falls back
 * to the whole file as soon as a piece does not read. Only a well-formed range is then held
 * against the size.
 */
#include "shell/portable/range.h"

#include <charconv>

namespace mirvane::shell {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A whole run of decimal digits; nothing else (no sign, no spaces inside).
bool read_number(std::string_view s, std::uint64_t& out) {
  if (s.empty()) return false;
  // Overflow counts as failure here, so a 23-digit position makes the header malformed instead of
  // wrapping to a small number.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

bool unit_is_bytes(std::string_view unit) {
  constexpr std::string_view kBytes = "bytes";
  if (unit.size() != kBytes.size()) return false;
  for (std::size_t i = 0; i < unit.size(); ++i) {
    char c = unit[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kBytes[i]) return false;
  }
  return true;
}

}  // namespace

RangeAnswer parse_range(std::optional<std::string_view> header, std::uint64_t size) {
  const RangeAnswer whole{};
  const RangeAnswer unsatisfiable{RangeKind::Unsatisfiable, {}};
  if (!header) return whole;
  const std::string_view value = trim(*header);
  const auto eq = value.find('=');
  if (eq == std::string_view::npos || !unit_is_bytes(trim(value.substr(0, eq)))) return whole;
  const std::string_view ranges = trim(value.substr(eq + 1));
  if (ranges.find(',') != std::string_view::npos) return whole;  // several ranges: not served
  // The first dash splits: "-200" leaves the first text empty, and "1-2-3" leaves "2-3" as the
  // last, which read_number refuses.
  const auto dash = ranges.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view first_text = trim(ranges.substr(0, dash));
  const std::string_view last_text = trim(ranges.substr(dash + 1));

  if (first_text.empty()) {  // suffix: the last n bytes
    std::uint64_t n = 0;
    if (!read_number(last_text, n)) return whole;
    // An empty file has no last byte, and size - 1 below would wrap around.
    if (n == 0 || size == 0) return unsatisfiable;
    // With size 1000, n = 200 gives 800-999 and n = 5000 gives 0-999.
    const std::uint64_t take = n < size ? n : size;
    return {RangeKind::Partial, {size - take, size - 1}};
  }
  std::uint64_t first = 0;
  if (!read_number(first_text, first)) return whole;
  std::uint64_t last = 0;
  if (last_text.empty()) {
    last = size == 0 ? 0 : size - 1;
  } else {
    if (!read_number(last_text, last)) return whole;
    // Tested before the size is looked at, so "2000-1500" on 1000 bytes is ignored, not
    // unsatisfiable.
    if (last < first) return whole;  // not a valid range
  }
  // Past this test size is at least 1, so size - 1 cannot wrap, and a cut last is still no smaller
  // than first.
  if (first >= size) return unsatisfiable;
  if (last >= size) last = size - 1;
  return {RangeKind::Partial, {first, last}};
}

std::string content_range(const ByteRange& range, std::uint64_t size) {
  return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
         std::to_string(size);
}

std::string unsatisfied_content_range(std::uint64_t size) {
  return "bytes */" + std::to_string(size);
}

}  // namespace mirvane::shell
