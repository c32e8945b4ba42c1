// The documents kept in the application-data folder: the settings (config.json, with export to
// and import from a file the user chose), the palettes (palettes.json) and the notes
// (notes.json). Every load reads the file, every save writes it whole; nothing is held in memory.
//
// Main thread in practice (synchronous commands), but stateless: any thread. Saves of config.json
// and palettes.json replace the file in one step (temporary sibling, flush, rename), so a crash or
// a full disk never leaves half a file; notes go through notes.json.tmp and a rename. Failures are
// the bare cause's text, except export_config and import_config, which put a Spanish prefix
// before it.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"
#include "json/value.h"
#include "records/app_config.h"
#include "shell/app.h"

namespace mirvane::commands::storage {

// --- settings ---

// config.json as the record, with the legacy values repaired in memory (the file is not
// rewritten). No file: the empty settings record, and nothing is created. Error: the resolver's
// text, the read's cause (a metadata failure other than "not found" included), or the reader's
// text.
Result<records::AppConfig> load_config(shell::AppHandle& app);
// Creates the folder when missing and replaces config.json with the record's indented text.
Result<void> save_config(const records::AppConfig& config, shell::AppHandle& app);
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

// The stored document; null when there is no file. Error: the read's cause or the JSON reader's
// text (the file is left as it is).
Result<json::Value> load_palettes(shell::AppHandle& app);
// Replaces palettes.json with `data` (indented), then emits "palettes-updated" with `data` to
// every window. A failed save emits nothing.
Result<void> save_palettes(shell::AppHandle& app, const json::Value& data);
// The stored document; null when there is no file, and null when the file does not parse, in
// which case it is set aside as notes.corrupt-<unix seconds>.json (with "-<n>" added before
// ".json" when that name is taken; an existing set-aside file is never replaced).
Result<json::Value> load_notes(shell::AppHandle& app);
// Writes notes.json.tmp (flushed to disk) and renames it over notes.json.
Result<void> save_notes(shell::AppHandle& app, const json::Value& data);

// The set-aside name for a notes file that does not parse at `unix_seconds`, with counter `n`
// (0: none): notes.corrupt-1700000000.json, notes.corrupt-1700000000-1.json, ...
std::filesystem::path set_aside_notes_path(const std::filesystem::path& notes, long long unix_seconds,
                                           unsigned n);

}  // namespace mirvane::commands::storage
