#include "shell/json_text.h"

#include <charconv>
#include <cmath>

#include "json/write.h"

namespace mirvane::shell {

// One escaping rule for the whole program. Script engines accept U+2028 and U+2029 inside
// string literals (JSON is a subset of the language since ES2019), so the texts embedded in the
// bridge script need no extra escaping.
std::string json_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  json::append_string(out, text);
  return out;
}

std::string json_number(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

std::string json_number(long long v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

}  // namespace mirvane::shell
