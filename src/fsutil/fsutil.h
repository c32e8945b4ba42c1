// File-system helpers shared by the command bodies, the shell and the desktop facilities: the
// error texts a command answers for a file-system failure, reading a file as UTF-8 text, and
// replacing a file without ever leaving a truncated copy behind.
//
// Threads: every function is safe from any thread (no shared state). Failures are answered as
// Result errors carrying the exact text the view is shown.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "common/result.h"

namespace mirvane::fsutil {

// What a read of a text file that is not UTF-8 answers.
inline constexpr std::string_view kInvalidUtf8Text = "stream did not contain valid UTF-8";

// "<the system's message for errnum> (os error <errnum>)", e.g.
// "No such file or directory (os error 2)". The message is the untranslated one, whatever locale
// GTK installed, so answers do not change with the user's language.
std::string os_error_text(int errnum);
// The same for a std::error_code (its value() is the errno); a non-system code answers its
// message() alone.
std::string os_error_text(const std::error_code& ec);

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every sequence that is not well-formed UTF-8 replaced by U+FFFD, as paths are
// turned into the texts the views are given.
std::string utf8_lossy(std::string_view bytes);

// The whole file as bytes. Error: os_error_text of the failure.
Result<std::string> read_file_bytes(const std::filesystem::path& path);
// The whole file as UTF-8 text (a BOM is kept: it is the reader's business). Error: os_error_text
// of the failure, or kInvalidUtf8Text.
Result<std::string> read_file_utf8(const std::filesystem::path& path);

// Replaces `path` with `bytes`: writes a temporary sibling in the same folder, flushes it to disk,
// renames it over `path`, then flushes the folder. A crash or a full disk at any point leaves
// either the old file or the new one, never a mix. The folder must exist. On failure the
// temporary file is removed and the old file is untouched. Error: os_error_text of the failure.
// Two writers of the same path at the same time each get a temporary file of their own; the last
// rename wins. When `path` is a symbolic link, the file it points at is replaced and the link
// stays.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// Writes `bytes` to `path` in place, creating it or truncating it first; `sync` flushes it to
// disk before returning. For files the user chose (an export) or a temporary file of the
// caller's own. Error: os_error_text of the failure.
Result<void> write_file(const std::filesystem::path& path, std::string_view bytes, bool sync);

// Makes `folder` and every missing folder above it with mode 0700, whatever the umask (the XDG
// base-directory rules': a folder made for the user's files is the user's alone), and leaves the
// ones that exist as they are. Error: os_error_text of the failure; "Not a directory" when a file
// stands in the folder's place.
Result<void> make_private_folders(const std::filesystem::path& folder);

// rename(2). Error: os_error_text of the failure.
Result<void> rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` to `to` unless `to` exists (then EEXIST). Answers 0 or the errno of the failure.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Failure injection for tests: when set, write_file_atomic calls it after the temporary file is
// written and flushed and before the rename, and rename_no_replace before its rename (`tmp` is
// then the file renamed); a non-zero return is treated as that errno failing the rename. Not thread-safe to change while writes run; nullptr (the default) disables it.
using BeforeRenameHook = int (*)(const std::filesystem::path& tmp, const std::filesystem::path& dst);
void set_before_rename_hook_for_tests(BeforeRenameHook hook);

}  // namespace mirvane::fsutil
