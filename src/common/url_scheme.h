// The scheme of a URL, as the places that decide by it read it: the opener's permission check,
// the commands that tell web addresses from files, and the address handed to GIO, which looks its
// handler up by the scheme exactly as spelt. Header-only; pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirvane {

// The letters, digits, "+", "-" and "." before the URL's first ":", a letter first, in lower
// case (a scheme is case-insensitive); nothing when the URL does not start with one.
inline std::optional<std::string> url_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && !(other && !scheme.empty())) return std::nullopt;
    scheme += letter ? static_cast<char>(c | 0x20) : c;
  }
  return scheme;
}

}  // namespace mirvane
