// Helpers shared by the settings and the documents storage; not part of the commands' interface.
//
// A file of ours that does not read is "damaged" only when it exists, its bytes were read and
// they are not a document (not UTF-8, not JSON, not a settings record). Such a file is set aside
// beside itself before anything takes its place, so the user's data is never lost to the next
// save. A file that cannot be examined or read at all (no access, a folder in its place, an I/O
// error) is not damaged: it stays where it is and is never replaced.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "fsutil/fsutil.h"
#include "shell/app.h"

namespace mirvane::commands::storage {

// True when the file's metadata can be read, false when it does not exist. Error: the cause's
// text for any other failure (no access to the folder, an I/O error, ...).
Result<bool> file_present(const std::filesystem::path& file);
// The folder and every missing parent. Error: the cause's text.
Result<void> create_folder(const std::filesystem::path& folder);

// The bytes of `file`; none when it does not exist. Error: the cause of a failure to examine or
// read it.
Result<std::optional<std::string>> read_stored(const std::filesystem::path& file);

// A document read from a file's bytes by `reader` (app_config_from_text, json::parse). Error: why
// the bytes are not that document: fsutil::kInvalidUtf8Text, or the reader's text.
template <class T>
Result<T> read_document(std::string_view bytes, Result<T> (*reader)(std::string_view)) {
  if (!fsutil::is_valid_utf8(bytes)) return make_error(std::string(fsutil::kInvalidUtf8Text));
  return reader(bytes);
}

// Whether the windows hear that a file was set aside ("document-set-aside").
enum class Announce { no, yes };

// Moves the damaged `file` out of the way, to set_aside_path(file, now, n) with the first free n
// (an earlier set-aside file is never replaced), and writes a line on standard error naming the
// file, `damage` and the new path; with Announce::yes it then emits "document-set-aside"
// {file: the file's name, path: the new path} to every window. Answers the new path. Error: the
// rename's cause (also written on standard error); the file then stays where it is.
Result<std::filesystem::path> set_aside(shell::AppHandle& app, const std::filesystem::path& file,
                                        std::string_view damage, Announce announce);

// What a save does before it replaces `file`: a damaged file (one `reader` does not take) is set
// aside first. Error: the file cannot be read (a file whose content is unknown is not replaced),
// or cannot be set aside.
template <class T>
Result<void> keep_before_replacing(shell::AppHandle& app, const std::filesystem::path& file,
                                   Result<T> (*reader)(std::string_view), Announce announce) {
  auto bytes = read_stored(file);
  if (!bytes) return make_error(bytes.error());
  if (!*bytes) return {};
  auto document = read_document(**bytes, reader);
  if (document) return {};
  auto moved = set_aside(app, file, document.error(), announce);
  if (!moved) return make_error(moved.error());
  return {};
}

// How a save of `file` ended, told once per spell of failures: the first failure of the file's
// saves since the program started, or since its last save that succeeded, writes a line on
// standard error and emits "document-not-saved" {file: the file's name, path, cause} to every
// window; the failures after it in the same spell are quiet, and a save that succeeds ends the
// spell. Answers `outcome` unchanged. A spell is kept per path, process-wide, behind a mutex.
Result<void> told(shell::AppHandle& app, const std::filesystem::path& file, Result<void> outcome);

}  // namespace mirvane::commands::storage
