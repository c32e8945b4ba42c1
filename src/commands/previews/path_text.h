// Text steps applied to the drawer's target paths before they are hashed, rendered or answered.
// Pure functions over UTF-8, any thread; invalid UTF-8 is never rejected, only passed through
// (trim) or replaced by U+FFFD (answers).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mirvane::commands::previews {

// `text` without Unicode white space (the White_Space property) at either end.
std::string trim_white_space(std::string_view text);

// The key text of a target: full Unicode lower-casing (final sigma included) and "/" turned
// into "\". Two spellings of one path on a case-insensitive file system then share a key;
// callers on a case-sensitive file system must not fold (see `kFoldTargetCase`).
std::string fold_path_text(std::string_view text);

// A path as answer text: its bytes as UTF-8, each invalid sequence replaced by U+FFFD, and
// without a leading "\\?\" (a form our path resolver never gives, kept for answers that were
// built elsewhere).
std::string answer_path_text(const std::filesystem::path& path);

}  // namespace mirvane::commands::previews
