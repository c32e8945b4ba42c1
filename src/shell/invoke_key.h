// The per-run invoke key: 128 random bits from the kernel, as 32 lower-case hex digits. Only the
// bridge script of app-origin top frames carries it, so a frame of another origin (which cannot
// read that script's closure) cannot make calls. It is never logged.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace mirvane::shell {

// Error: "no random source: " + cause.
Result<std::string> make_invoke_key();

// Compares in time independent of where the texts differ.
bool keys_equal(std::string_view a, std::string_view b);

}  // namespace mirvane::shell
