// The documents kept in the application-data folder: the settings (config.json, with export to
// and import from a file the user chose), the palettes (palettes.json) and the notes
// (notes.json). Every load reads the file, every save writes it whole; nothing is held in memory.
//
// Main thread in practice (synchronous commands, one at a time), any thread in principle: the one
// state is the spells of failures, behind a mutex. Saves of config.json and palettes.json, and
// an export, replace the file in one step (temporary sibling, flush, rename), so a crash or a
// full disk never leaves half a file; notes go through notes.json.tmp and a rename. Failures are
// the bare cause's text, except export_config and import_config, which put a Spanish prefix
// before it.
//
// Guarded saves: a save given the load reply it was built on (`base`) writes only while the file
// still reads so, and otherwise answers "<name> changed since it was read" and writes nothing:
// another window (or the user, by hand) changed the file since, and the caller reads it again and
// makes its change on what it finds.
//
// Failures: the first failed read or save of a file, since the start or since its last spell of
// failures ended, writes a line on standard error and tells the windows ("document-not-read",
// "document-not-saved"); the failures after it are quiet until the spell ends
// (storage_internal.h).
//
// Damaged files: one of the three files that exists and was read but is not a document (not
// UTF-8, not JSON, for config.json not a settings record) is set aside beside itself as
// <name>.corrupt-<unix seconds>.json, with a line on standard error, and answered as if there were
// none, and the windows hear it ("document-set-aside"). Every save looks first too: a damaged
// file is set aside before it is replaced, and one that cannot be read at all is not replaced
// (the save answers the read's cause). A file that cannot be read is never moved.
// (storage_internal.h)
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"
#include "records/app_config.h"
#include "shell/app.h"

namespace mirvane::commands::storage {

// --- settings ---

// config.json as the record, with the legacy values repaired in memory (the file is not
// rewritten). No file, or a damaged one now set aside: the empty settings record, and nothing is
// created. Error: the resolver's text, the read's cause (a metadata failure other than "not
// found" included), or the reader's text for a damaged file that could not be set aside.
Result<records::AppConfig> load_config(shell::AppHandle& app);
// What save_config answers when its `base` is not what load_config answers now: the file was
// written since the caller read it.
inline constexpr std::string_view kSettingsChanged = "config.json changed since it was read";

// Creates the folder when missing and replaces config.json with the record's indented text (a
// damaged file set aside first). With a `base` (the load_config reply the caller built `config`
// on), writes only when the file still reads as that reply, else answers kSettingsChanged and
// writes nothing, so a window never writes over a change it has not read. Error: also the read's
// cause of a file that cannot be read.
Result<void> save_config(const records::AppConfig& config,
                         const std::optional<records::AppConfig>& base, shell::AppHandle& app);
// Writes the record's indented text to `file_path` (no folder is created). Error:
// "Error escribiendo archivo: " + cause.
Result<void> export_config(const records::AppConfig& config, const std::string& file_path);
// The record exactly as read, unrepaired. Error: "Error leyendo archivo: " + cause, or
// "Error parseando configuración: " + the reader's text.
Result<records::AppConfig> import_config(const std::string& file_path);

// The repairs load_config applies, in order: a companion list of only "__default__" takes the
// legacy single character; the shutdown button's old plug emoji becomes the power symbol; a
// system timer or alarm button labelled "<name> M:SS" or "<name> MM:SS" keeps only the name.
void repair_legacy_values(records::AppConfig& config);

// --- palettes and notes (opaque JSON documents) ---

Result<std::filesystem::path> palettes_file_path(shell::AppHandle& app);
Result<std::filesystem::path> notes_file_path(shell::AppHandle& app);

// What save_palettes and save_notes answer when their `base` is not what the load answers now.
inline constexpr std::string_view kPalettesChanged = "palettes.json changed since it was read";
inline constexpr std::string_view kNotesChanged = "notes.json changed since it was read";

// The stored document; null when there is no file, or a damaged one now set aside. Error: the
// read's cause, or the JSON reader's text for a damaged file that could not be set aside.
Result<json::Value> load_palettes(shell::AppHandle& app);
// Replaces palettes.json with `data` (indented; a damaged file set aside first), then emits
// "palettes-updated" with `data` to every window. With a `base` (the load_palettes reply the
// caller built `data` on; null for no file), writes only while the file still reads as `base`,
// else answers kPalettesChanged. A failed or refused save emits nothing.
Result<void> save_palettes(shell::AppHandle& app, const json::Value& data,
                           const std::optional<json::Value>& base);
// The stored document; null when there is no file, and null when the file is damaged, in which
// case it is set aside (a rename that fails is tried again at the next load). Error: the read's
// cause.
Result<json::Value> load_notes(shell::AppHandle& app);
// Writes notes.json.tmp (flushed to disk) and renames it over notes.json, then emits
// "notes-updated" with `data` to every window; with a `base`, only while the file still reads as
// it, else answers kNotesChanged. A failed or refused save emits nothing.
Result<void> save_notes(shell::AppHandle& app, const json::Value& data,
                        const std::optional<json::Value>& base);

// The set-aside name of a damaged file at `unix_seconds`, with counter `n` (0: none), beside it:
// notes.corrupt-1700000000.json, config.corrupt-1700000000-1.json, ... An existing set-aside
// file is never replaced: the next free counter is taken.
std::filesystem::path set_aside_path(const std::filesystem::path& file, long long unix_seconds,
                                     unsigned n);

}  // namespace mirvane::commands::storage
