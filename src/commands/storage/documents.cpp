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
Result<json::Value> load_document(shell::AppHandle& app, const fs::path& file, Unmoved unmoved) {
  auto bytes = read_stored(file);
  if (!bytes) return make_error(bytes.error());
  if (!*bytes) return json::Value();
  auto document = read_document(**bytes, &json::parse);
  if (document) return document;
  auto moved = set_aside(app, file, document.error(), Announce::yes);
  if (!moved && unmoved == Unmoved::reader_text) return make_error(document.error());
  return json::Value();
}

// The guarded replacement both documents share: Error is the cause (told), or `changed` when the
// file no longer reads as `base` (not told: nothing failed, the caller reads again).
Result<void> replace_document(shell::AppHandle& app, const fs::path& file, const json::Value& data,
                              const std::optional<json::Value>& base, std::string_view changed,
                              Result<void> (*write)(const fs::path&, std::string_view)) {
  if (auto made = create_folder(file.parent_path()); !made) return told(app, file, made, Step::write);
  auto may = may_replace(app, file, base, Announce::yes);
  if (!may) return told(app, file, make_error(may.error()), Step::look);
  if (!*may) return make_error(std::string(changed));
  return told(app, file, write(file, json::write_indented(data)), Step::write);
}

Result<void> write_notes_file(const fs::path& file, std::string_view text) {
  fs::path tmp = file;
  tmp.replace_extension("json.tmp");
  if (auto w = fsutil::write_file(tmp, text, /*sync=*/true); !w) return w;
  return fsutil::rename_file(tmp, file);
}

}  // namespace

Result<fs::path> palettes_file_path(shell::AppHandle& app) { return in_app_data(app, "palettes.json"); }
Result<fs::path> notes_file_path(shell::AppHandle& app) { return in_app_data(app, "notes.json"); }

Result<json::Value> load_palettes(shell::AppHandle& app) {
  auto file = palettes_file_path(app);
  if (!file) return make_error(file.error());
  // A file that stays where it is answers the reader's text, so no page starts from nothing and
  // saves over it (the save would refuse it too).
  return told_read(app, *file, load_document(app, *file, Unmoved::reader_text));
}

Result<void> save_palettes(shell::AppHandle& app, const json::Value& data,
                           const std::optional<json::Value>& base) {
  auto file = palettes_file_path(app);
  if (!file) return told(app, "palettes.json", make_error(file.error()), Step::write);
  auto w = replace_document(app, *file, data, base, kPalettesChanged, &fsutil::write_file_atomic);
  if (!w) return w;
  // Only after the file holds the new document, so a listener that reloads reads it.
  app.emit(events::kPalettesUpdated, json::write_compact(data));
  return {};
}

Result<json::Value> load_notes(shell::AppHandle& app) {
  auto file = notes_file_path(app);
  if (!file) return make_error(file.error());
  // A damaged file that cannot be moved is answered as none all the same; it stays, since the
  // save refuses to replace it, and is tried again at the next load.
  return told_read(app, *file, load_document(app, *file, Unmoved::none));
}

Result<void> save_notes(shell::AppHandle& app, const json::Value& data,
                        const std::optional<json::Value>& base) {
  auto file = notes_file_path(app);
  if (!file) return told(app, "notes.json", make_error(file.error()), Step::write);
  auto w = replace_document(app, *file, data, base, kNotesChanged, &write_notes_file);
  if (!w) return w;
  // As for the palettes: the notes windows hold the file as last read, and build on it.
  app.emit(events::kNotesUpdated, json::write_compact(data));
  return {};
}

}  // namespace mirvane::commands::storage
