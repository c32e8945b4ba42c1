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
#include "json/value.h"
#include "shell/app.h"

namespace mirvane::commands::storage {

// True when the file's metadata can be read, false when it does not exist. Error: the cause's
// text for any other failure (no access to the folder, an I/O error, ...).
Result<bool> file_present(const std::filesystem::path& file);
// The folder and every missing parent, made for the user alone (fsutil::make_private_folders).
// Error: the cause's text.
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

// What a read or a save of a file was doing when it ended: a load reading it; a save looking at
// the file it is to replace (the file itself cannot be read), or writing the new one into the
// file's folder (making the folder, writing beside the file, renaming over it).
enum class Step { read, look, write };

// How a read or a save of `file` ended, told once per spell of failures: the first failure of the
// file since the program started, or since the spell before ended, writes a line on standard
// error ("<name>: cannot be read at <path>: <cause>", or "cannot be saved") and emits
// "document-not-read" or "document-not-saved" {file: the file's name, path, cause} to every
// window; the failures after it in the same spell are quiet. A spell ends with a save of the file
// that succeeds; with a read that succeeds, unless a save has failed in it (the file reads, but
// cannot be written yet); and at a failure whose cause is not the one the spell's last failure of
// that kind (a read, a save) had. One whose last failure was its folder refusing the write also
// ends once a save of any file in that folder has succeeded since: the folder takes writes again,
// and the next failure is a new refusal (a disk emptied and filled again), while a file that
// cannot be read is no matter of its folder. Answers `outcome` unchanged. The spells are kept per
// path, process-wide, behind a mutex.
Result<void> told(shell::AppHandle& app, const std::filesystem::path& file, Result<void> outcome,
                  Step step);
template <class T>
Result<T> told_read(shell::AppHandle& app, const std::filesystem::path& file, Result<T> outcome) {
  (void)told(app, file, outcome ? Result<void>() : Result<void>(make_error(outcome.error())),
             Step::read);
  return outcome;
}

// Before a save replaces `file` with a document built on `base` (a load's reply; none: on
// whatever the file holds): true when it may, false when the file no longer reads as `base`
// (json::same_as_page_reads), so a window never writes over a change it has not read. A damaged
// file is set aside first and may be replaced: what it held is kept aside, not built on. Error:
// the file cannot be read (a file whose content is unknown is not replaced), or a damaged one
// cannot be set aside.
Result<bool> may_replace(shell::AppHandle& app, const std::filesystem::path& file,
                         const std::optional<json::Value>& base, Announce announce);

}  // namespace mirvane::commands::storage
