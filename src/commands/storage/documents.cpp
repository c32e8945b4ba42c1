#include "commands/storage/storage.h"
#include "commands/storage/storage_internal.h"
#include "common/events.h"
#include "fsutil/fsutil.h"
#include "json/parse.h"
#include "json/write.h"

namespace mirvane::commands::storage {

namespace fs = std::filesystem;

namespace {

Result<fs::path> in_app_data(shell::AppHandle& app, const char* name) {
  auto folder = app.folder(shell::Folder::AppData);
  if (!folder) return make_error(folder.error());
  return *folder / name;
}

// What a damaged file that cannot be set aside is answered with.
enum class Unmoved { reader_text, none };

// The stored document, or null when there is none. A damaged file is set aside first and
// answered as none, so the page starts clean and its next save writes a new file.
Result<json::Value> load_document(shell::AppHandle& app, const fs::path& file, Announce announce,
                                  Unmoved unmoved) {
  auto bytes = read_stored(file);
  if (!bytes) return make_error(bytes.error());
  if (!*bytes) return json::Value();
  auto document = read_document(**bytes, &json::parse);
  if (document) return document;
  auto moved = set_aside(app, file, document.error(), announce);
  if (!moved && unmoved == Unmoved::reader_text) return make_error(document.error());
  return json::Value();
}

}  // namespace

Result<fs::path> palettes_file_path(shell::AppHandle& app) { return in_app_data(app, "palettes.json"); }
Result<fs::path> notes_file_path(shell::AppHandle& app) { return in_app_data(app, "notes.json"); }

Result<json::Value> load_palettes(shell::AppHandle& app) {
  auto file = palettes_file_path(app);
  if (!file) return make_error(file.error());
  // A file that stays where it is answers the reader's text, so no page starts from nothing and
  // saves over it (the save would refuse it too).
  return load_document(app, *file, Announce::yes, Unmoved::reader_text);
}

namespace {

Result<void> write_palettes(shell::AppHandle& app, const fs::path& file, const json::Value& data) {
  if (auto made = create_folder(file.parent_path()); !made) return made;
  auto kept = keep_before_replacing(app, file, &json::parse, Announce::yes);
  if (!kept) return kept;
  return fsutil::write_file_atomic(file, json::write_indented(data));
}

Result<void> write_notes(shell::AppHandle& app, const fs::path& file, const json::Value& data) {
  if (auto made = create_folder(file.parent_path()); !made) return made;
  auto kept = keep_before_replacing(app, file, &json::parse, Announce::no);
  if (!kept) return kept;
  fs::path tmp = file;
  tmp.replace_extension("json.tmp");
  if (auto w = fsutil::write_file(tmp, json::write_indented(data), /*sync=*/true); !w) return w;
  return fsutil::rename_file(tmp, file);
}

}  // namespace

Result<void> save_palettes(shell::AppHandle& app, const json::Value& data) {
  auto file = palettes_file_path(app);
  if (!file) return told(app, "palettes.json", make_error(file.error()));
  if (auto w = told(app, *file, write_palettes(app, *file, data)); !w) return w;
  // Only after the file holds the new document, so a listener that reloads reads it.
  app.emit(events::kPalettesUpdated, json::write_compact(data));
  return {};
}

Result<json::Value> load_notes(shell::AppHandle& app) {
  auto file = notes_file_path(app);
  if (!file) return make_error(file.error());
  // The notes are set aside without a word to the windows, and a file that cannot be moved is
  // answered as none all the same; it stays, since the save refuses to replace it, and is tried
  // again at the next load.
  return load_document(app, *file, Announce::no, Unmoved::none);
}

Result<void> save_notes(shell::AppHandle& app, const json::Value& data) {
  auto file = notes_file_path(app);
  if (!file) return told(app, "notes.json", make_error(file.error()));
  return told(app, *file, write_notes(app, *file, data));
}

}  // namespace mirvane::commands::storage
