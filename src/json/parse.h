// Parsing JSON text (RFC 8259, UTF-8) into a Value: the command arguments the bridge delivers
// and the palettes and notes documents, which the back end stores without looking inside.
//
// Pure function, any thread. Fails with one error text: the JSON reader's syntax texts ("expected
// value", "trailing comma", "trailing characters", "EOF while parsing a value", "number out of
// range", ...) followed by " at line L column C", where C counts the bytes of line L up to and
// including the last byte looked at (0 when none was). Nesting deeper than 128 arrays or objects
// fails with "recursion limit exceeded" rather than exhausting the stack.
#pragma once

#include <string_view>

#include "common/result.h"
#include "json/value.h"

namespace mirvane::json {

// Exactly one JSON value with optional whitespace around it. Integers without fraction or
// exponent that fit 64 bits stay integers; larger ones become the nearest real. A real that
// underflows reads as zero; only an overflow is "number out of range". In an object a later
// member replaces an earlier one with the same key.
Result<Value> parse(std::string_view text);

// Deepest nesting of arrays and objects that parse() accepts.
inline constexpr int kMaxDepth = 128;

}  // namespace mirvane::json
