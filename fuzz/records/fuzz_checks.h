// What every fuzz target holds the readers to: a failure is one error text of one line, and the
// text reader's ends with its position.
#pragma once

#include <cstdlib>
#include <cstdio>
#include <string_view>

namespace mirvane::fuzz {

[[noreturn]] inline void broken(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s: [%.*s]\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

inline void check_one_line(std::string_view error) {
  if (error.empty()) broken("empty error text", error);
  if (error.find('\n') != std::string_view::npos) broken("error text over several lines", error);
}

// "<cause> at line L column C", L >= 1.
inline void check_positioned(std::string_view error) {
  check_one_line(error);
  auto at = error.rfind(" at line ");
  auto col = error.rfind(" column ");
  if (at == std::string_view::npos || col == std::string_view::npos || col < at || at == 0) {
    broken("error text without position", error);
  }
  auto digits = [](std::string_view d) {
    if (d.empty()) return false;
    for (char c : d) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  std::string_view line = error.substr(at + 9, col - at - 9);
  if (!digits(line) || line == "0" || !digits(error.substr(col + 8))) {
    broken("malformed position", error);
  }
}

}  // namespace mirvane::fuzz
