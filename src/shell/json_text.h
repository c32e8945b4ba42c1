// Small writers for the JSON texts the shell itself answers (labels, paths, sizes). Command
// bodies use src/json; the shell only needs to quote strings and write numbers.
#pragma once

#include <string>
#include <string_view>

namespace mirvane::shell {

// A JSON string literal, escaped as everywhere else (json/write.h); also a valid script literal.
std::string json_quote(std::string_view text);
// Shortest round-trip form (std::to_chars); non-finite values are written as null.
std::string json_number(double v);
std::string json_number(long long v);

}  // namespace mirvane::shell
