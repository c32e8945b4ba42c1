// The dock's start-up frame: the last settled picture of a window, kept in the cache folder so
// that the next start can show it the moment the window maps, long before the web view has
// painted. What it is stored as, and when a stored one may be shown.
//
// The file is a PNG (its pixels with alpha, as the view drew them) carrying one tEXt chunk,
// keyword "mirvane-frame", whose text is the header: the window's logical size and position,
// the scale factor, the screen's size and a digest of the settings document the window showed.
// It is cache, never user data: anything that does not read back whole is ignored.
//
// Pure functions, any thread; nothing here touches a file or the display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace mirvane::shell {

inline constexpr std::string_view kFrameKeyword = "mirvane-frame";

struct FrameHeader {
  int width = 0, height = 0;   // the window, logical pixels
  int x = 0, y = 0;            // its outer position on the screen, logical pixels
  int scale = 1;               // the window's scale factor (the picture is size x scale)
  int screen_width = 0, screen_height = 0;  // the screen it was on, logical pixels
  std::string settings_digest;              // settings_digest() of the document it showed
  bool operator==(const FrameHeader&) const = default;
};

// Where the window is about to start: what a stored frame must agree with to be shown.
struct FrameContext {
  int scale = 1;
  int screen_width = 0, screen_height = 0;
  std::string settings_digest;
};

// A digest of the settings file's bytes (16 hex digits); `nullopt` (no settings file) has a
// digest of its own, unlike that of any file.
std::string settings_digest(const std::optional<std::string>& document);

// The header as the tEXt chunk's text, and back. Error: a missing, duplicated or malformed line,
// or a size, scale or screen out of range.
std::string format_frame_header(const FrameHeader& h);
Result<FrameHeader> parse_frame_header(std::string_view text);

// Empty when the stored frame may be shown now; otherwise why not (for the log line).
std::string frame_mismatch(const FrameHeader& stored, const FrameContext& now);

// `png` (a whole PNG file) with a tEXt chunk `keyword`/`text` placed right after its header
// chunk. Error: `png` does not start with a PNG signature and header chunk.
Result<std::string> png_with_text(std::string_view png, std::string_view keyword,
                                  std::string_view text);
// The text of the first tEXt chunk named `keyword`, after checking the signature and the CRC of
// every chunk up to the end chunk. Error: not a PNG, a truncated or damaged chunk, no such chunk.
Result<std::string> png_text(std::string_view png, std::string_view keyword);

}  // namespace mirvane::shell
