// Base64 with the standard alphabet (A-Z, a-z, 0-9, "+", "/") and "=" padding.
//
// The encoder always pads to a multiple of four characters. The decoder is strict: it accepts
// only the canonical form of some byte string (padding required, no whitespace or line breaks,
// no non-zero bits left over in the last symbol), so one byte string has exactly one accepted
// text. Its error texts name the offending byte and its offset, the input length or the padding.
// Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace mirvane::codec {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// The decoded bytes, or an error text such as
// "invalid byte 0x3a (':') at offset 4" or "invalid length 7: not a multiple of 4".
Result<std::vector<std::uint8_t>> base64_decode_strict(std::string_view text);

}  // namespace mirvane::codec
