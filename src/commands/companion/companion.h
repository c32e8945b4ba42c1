// Companion characters: the built-in character's media, copied once from the resource folder
// into <app-data>/companion, and imported characters, one media file each, in
// <app-data>/companion/custom. Which of them the companion shows is the settings' business
// (`companionCharacters`, where "__default__" names the built-in character); these commands only
// read the settings.
//
// Threads: `import_companion_character` runs as a task and waits there for the open dialog (on
// the main loop, no nested loop); the others run on the main thread. Nothing is kept between
// calls. Failures are the resolver's "unknown path", file-system texts "<message> (os error N)"
// and the texts named below. Nothing outside the two companion folders is ever written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "records/replies.h"
#include "shell/app.h"

namespace mirvane::commands::companion {

inline constexpr std::string_view kDefaultCharacter = "__default__";
inline constexpr std::uint64_t kMaxCharacterBytes = 52'428'800;  // 50 MiB, inclusive
inline constexpr std::string_view kImportFilterName = "Character (gif, webm, png)";

// A name that can only name a file directly inside the custom folder: not empty, without "/",
// "\", ":" or "..".
bool is_valid_character_name(std::string_view name);

// The stem and lower-cased extension of a chosen file's name (split at the last dot; a leading
// dot does not count), or nullopt when there is no extension or it is not gif, webm or png.
struct StemAndExtension {
  std::string stem;
  std::string extension;
};
std::optional<StemAndExtension> split_character_file_name(std::string_view file_name);

// Whether `head`, a file's first bytes (at least the first eight, or the whole file when it is
// shorter), are those of a file of the lower-cased `extension`: the PNG signature, "GIF87a" or
// "GIF89a", or the EBML header that opens a WebM file. An empty file is of no kind.
bool character_head_matches(std::string_view extension, std::string_view head);
inline constexpr std::size_t kCharacterHeadBytes = 8;

// The stored base name for a stem: letters and digits of any script, spaces, "-" and "_" kept,
// trimmed, runs of spaces made single, "character" when nothing is left, at most 60 characters.
std::string clean_character_base_name(std::string_view stem);

// Copies the built-in media that are not there yet and lists every built-in media path found
// (the copies and the sources), sorted by their UTF-8 bytes.
Result<std::vector<std::string>> ensure_companion_videos(shell::AppHandle& app);

Result<std::vector<std::string>> init_companion_videos(const shell::AppPtr& app);
// The file's full path in the companion folder. Error: "Video not found: " + filename, also for
// a name with "/", "\", ":" or "..".
Result<std::string> get_companion_video_path(const shell::AppPtr& app, const std::string& filename);
// The imported characters' file names, sorted; empty without a custom folder (none is created).
Result<std::vector<std::string>> list_companion_characters(const shell::AppPtr& app);
// Removes one imported character's file; nothing there is no error. Errors:
// "invalid character name", "error deleting: " + cause.
Result<void> delete_companion_character(const shell::AppPtr& app, const std::string& name);
// The media paths of the configured characters: imported ones in settings order, then the
// built-in ones once if "__default__" is listed. Unreadable settings answer the empty list.
Result<std::vector<std::string>> get_companion_assets(const shell::AppPtr& app);
// Asks for files with the open dialog (the configurator suspended from the always-on-top
// watchdog meanwhile) and copies the acceptable ones into the custom folder under fresh names:
// a gif, webm or png name, at most kMaxCharacterBytes, and content that opens as its kind does.
// A cancelled dialog answers no names and skipped 0.
Result<records::CompanionImportResult> import_companion_character(const shell::AppPtr& app);

}  // namespace mirvane::commands::companion
