// The three Linux ways of making a drawer preview. Each writes a PNG to `out` and answers
// whether it did; the cause of a failure is dropped, and the caller tries the next way.
//
// 1. `render_desktop_thumbnail`: the desktop's own image of the item. A valid freedesktop
//    thumbnail that GIO reports for the file (~/.cache/thumbnails) is used first; otherwise the
//    installed thumbnailers make one through libgnome-desktop's factory (when the build has it).
//    The image is scaled to fit size × size, keeping its aspect ratio.
// 2. `render_decoded_image`: the file decoded by gdk-pixbuf, scaled to exactly size × size.
//    The header is read first and pictures above `kMaxDecodePixels` are refused unread.
// 3. `render_file_icon`: GIO's icon for the file, looked up in the GTK icon theme at the size.
//    The theme belongs to the display, so the lookup runs on the main thread through
//    `run_on_main`; without a display it answers false.
//
// Threads: 1 and 2 run wholly on the calling worker; several can run at once. The only shared
// object is the thumbnail factory of 1 (one per size, made at first use, safe across threads).
// Windows' COM apartments have no counterpart here, so nothing is set up around a render.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace mirvane::commands::previews {

// 2^27 pixels (for instance 11585 × 11585): a 512 MiB decode buffer, far above a real picture's
// needs and low enough that a few workers decoding at once cannot exhaust memory.
inline constexpr std::uint64_t kMaxDecodePixels = std::uint64_t{1} << 27;
inline constexpr int kMaxDecodeSide = 65535;

bool render_desktop_thumbnail(const std::string& target, std::uint32_t size,
                              const std::filesystem::path& out);
bool render_decoded_image(const std::string& target, std::uint32_t size,
                          const std::filesystem::path& out);
using MainRunner = std::function<void(std::function<void()>)>;
bool render_file_icon(const std::string& target, std::uint32_t size,
                      const std::filesystem::path& out, const MainRunner& run_on_main);

// Whether the build can ask the installed thumbnailers (libgnome-desktop was found).
bool have_thumbnail_factory();

}  // namespace mirvane::commands::previews
