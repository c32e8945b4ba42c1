// Reading the arguments of a facility call ("plugin:<facility>|<command>"). The call's `args` is
// the JSON text the page's script made with JSON.stringify, parsed by our JSON module, so the
// page's values arrive as JSON has them: undefined members left out, NaN and Infinity as null.
//
// Absent members and null read as nullopt; a member of another type is an error naming the
// argument ("invalid argument `label`: expected a string"). Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/value.h"
#include "manifest/context.h"

namespace mirvane::shell {

Result<std::optional<std::string>> arg_string(const json::Value& args, std::string_view key);
Result<std::optional<double>> arg_number(const json::Value& args, std::string_view key);
Result<std::optional<bool>> arg_bool(const json::Value& args, std::string_view key);
// A list of strings.
Result<std::optional<std::vector<std::string>>> arg_strings(const json::Value& args,
                                                           std::string_view key);

// The member `key` of the object text `args_text` exactly as it was written, for a value the
// shell passes on untouched (an event's payload keeps its members' order); "null" when absent
// or when the text is not an object.
std::string member_text(std::string_view args_text, std::string_view key);

// A window record from the page's creation options (the keys of the window configuration:
// `label`, `url`, `title`, `width`, `height`, `x`, `y`, `center`, `minWidth`, `minHeight`,
// `maxWidth`, `maxHeight`, `resizable`, `maximizable`, `minimizable`, `closable`, `focus`,
// `focusable`, `visible`, `decorations`, `transparent`, `shadow`, `alwaysOnTop`, `skipTaskbar`,
// `dragDropEnabled`, `zoomHotkeysEnabled`, ...). Missing keys keep the record's defaults.
// Errors: "missing window label", "invalid window size", or the argument's type error.
Result<manifest::WindowRecord> read_window_record(const json::Value& options);

}  // namespace mirvane::shell
