// The contract between the native side and the front end: one JSON document that the build
// writes (<build>/contract/contract.json, by write_contract_main.cpp) from the native side's own
// tables, and that the front end's tests hold their copies against (ui/src/shared/testing/
// contract.ts reads it). Its members:
//   identity      the manifest's product name, version (the project's, CMakeLists.txt) and
//                 identifier;
//   settingsFile  the settings document's file name in the application-data folder;
//   settingsChanged  what save_config answers when the file changed since its `base` was read;
//   palettesChanged, notesChanged  the same for save_palettes and save_notes;
//   windows       the labels of the windows the manifest declares;
//   commands      every row of the command table, in table order: name, mode ("main", "task",
//                 "main_worker", "serial") and the arguments in reading order, each with its key, its kind
//                 (dispatch_adapters.h) and who gives it ("page", or "shell" for the application
//                 handle and the calling window);
//   facilities    `registered`, the optional facilities the program registers, and `rows`, the
//                 shell's facility commands: key and the facility it needs (null: always there);
//   permissions   `refusal`, the text a refused call answers with "<key>" standing for its key,
//                 and `commands`, every key of the permission set with its grants (window label
//                 patterns, page context "local" or "remote", command scope, 0 for none);
//   records       every record's fields (records/descriptions.h): key, alias (null: none),
//                 required, written, and `whenAbsent` for a field that is not required;
//   events        the events table (common/events.h): name, from ("back end", "shell"), to
//                 ("every window", "one window").
//
// Pure functions of compiled-in tables; any thread.
#pragma once

#include <filesystem>

#include "common/result.h"
#include "json/value.h"

namespace mirvane::app::contract {

json::Value contract_document();

// Writes the document, indented, to `path`, creating its folder; the file is replaced whole or
// not at all, so a failed write never leaves one that looks current. Error: why not, with the
// path.
Result<void> write_contract(const std::filesystem::path& path);

}  // namespace mirvane::app::contract
