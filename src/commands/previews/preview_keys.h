// Names of the drawer's preview files. Pure functions, any thread.
//
// `thumbnail_key` changes whenever the target changes on disk (time or size), so a stale render
// is never answered; `preview_cache_key` stays the same for a target at one size, so the last
// copy can answer for a target that has gone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mirvane::commands::previews {

// Whether targets are folded (lower-cased, "/" as "\") before hashing. Linux file systems are
// case-sensitive and take "\" as an ordinary character, so folding would let "Photo.png" answer
// for a deleted "photo.png"; the folding itself stays available for case-insensitive systems.
#ifdef _WIN32
inline constexpr bool kFoldTargetCase = true;
#else
inline constexpr bool kFoldTargetCase = false;
#endif

inline constexpr std::uint32_t kMinPreviewSize = 32;
inline constexpr std::uint32_t kMaxPreviewSize = 512;

std::uint32_t clamp_preview_size(std::uint32_t px);

// The key text for a trimmed target: folded when `fold` is set, otherwise as it is.
std::string normalise_target(std::string_view target, bool fold);

// 16 lower-case hexadecimal digits of SipHash-1-3 (zero key) over the key text, 0xFF, the
// modification time in nanoseconds (8 bytes LE), the file size (8 bytes LE), the size (4 bytes LE).
std::string thumbnail_key(std::string_view key_text, std::uint64_t mtime_ns,
                          std::uint64_t file_size, std::uint32_t size);

// "last_" and 16 hexadecimal digits of SipHash-1-3 over the key text, 0xFF and the size.
std::string preview_cache_key(std::string_view key_text, std::uint32_t size);

}  // namespace mirvane::commands::previews
