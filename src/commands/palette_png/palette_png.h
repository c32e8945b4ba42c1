// Saving a palette picture: the page hands over a PNG as a data URL (or bare Base64) and a
// proposed file name; the user picks the place with the save dialog and the bytes are written.
//
// Threads: a task. The dialog runs on the main loop while the task waits (no nested loop), and
// the window `palette` is out of the always-on-top watchdog's care, with its always-on-top off,
// from before the dialog until after the write. Failures: the decoder's text (nothing else is
// touched then), "URL is not a valid path", or the write's cause "<message> (os error N)".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "shell/app.h"

namespace mirvane::commands::palette_png {

inline constexpr std::string_view kPngDataUrlPrefix = "data:image/png;base64,";

// The bytes of a data URL with the PNG prefix, or of the whole text taken as Base64 when the
// prefix is absent. Error: the strict decoder's text.
Result<std::vector<std::uint8_t>> decode_png_data_url(std::string_view data_url);

// The name proposed in the dialog: the page's name without any folder part, so the dialog
// starts with a plain file name ("a/b/c.png" → "c.png"; "." and ".." propose nothing).
std::string proposed_file_name(std::string_view name);

// A dialog answer as a local path: a plain path as it is, a file:// address converted; any
// other address answers "URL is not a valid path".
Result<std::string> local_path_of(std::string_view location);

// The command body: true when written, false when the dialog was cancelled.
Result<bool> save_palette_png(const shell::AppPtr& app, const std::string& data_url,
                              const std::string& name);

}  // namespace mirvane::commands::palette_png
