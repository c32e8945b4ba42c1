#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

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

Result<json::Value> load_document(const fs::path& file) {
  auto present = file_present(file);
  if (!present) return make_error(present.error());
  if (!*present) return json::Value();
  auto text = fsutil::read_file_utf8(file);
  if (!text) return make_error(text.error());
  return json::parse(*text);
}

long long unix_seconds_now() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count();
  return s < 0 ? 0 : static_cast<long long>(s);
}

// rename without replacing an existing target. Returns 0 or the errno.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without RENAME_NOREPLACE: link refuses an existing name just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// Moves a notes file that does not parse out of the way, keeping every earlier one. Failures are
// dropped: the load answers null either way and the file is tried again next time.
void set_aside(const fs::path& notes) {
  const long long secs = unix_seconds_now();
  for (unsigned n = 0; n < 1000; ++n) {
    int e = rename_no_replace(notes, set_aside_notes_path(notes, secs, n));
    if (e != EEXIST) return;
  }
}

}  // namespace

fs::path set_aside_notes_path(const fs::path& notes, long long unix_seconds, unsigned n) {
  std::string name = "corrupt-" + std::to_string(unix_seconds);
  if (n > 0) name += "-" + std::to_string(n);
  name += ".json";
  fs::path p = notes;
  p.replace_extension(name);  // notes.json -> notes.corrupt-<secs>.json
  return p;
}

Result<fs::path> palettes_file_path(shell::AppHandle& app) { return in_app_data(app, "palettes.json"); }
Result<fs::path> notes_file_path(shell::AppHandle& app) { return in_app_data(app, "notes.json"); }

Result<json::Value> load_palettes(shell::AppHandle& app) {
  auto file = palettes_file_path(app);
  if (!file) return make_error(file.error());
  return load_document(*file);
}

Result<void> save_palettes(shell::AppHandle& app, const json::Value& data) {
  auto file = palettes_file_path(app);
  if (!file) return make_error(file.error());
  if (auto made = create_folder(file->parent_path()); !made) return made;
  if (auto w = fsutil::write_file_atomic(*file, json::write_indented(data)); !w) return w;
  // Only after the file holds the new document, so a listener that reloads reads it.
  app.emit(events::kPalettesUpdated, json::write_compact(data));
  return {};
}

Result<json::Value> load_notes(shell::AppHandle& app) {
  auto file = notes_file_path(app);
  if (!file) return make_error(file.error());
  auto present = file_present(*file);
  if (!present) return make_error(present.error());
  if (!*present) return json::Value();
  auto text = fsutil::read_file_utf8(*file);
  if (!text) return make_error(text.error());
  auto value = json::parse(*text);
  if (value) return value;
  set_aside(*file);
  return json::Value();
}

Result<void> save_notes(shell::AppHandle& app, const json::Value& data) {
  auto file = notes_file_path(app);
  if (!file) return make_error(file.error());
  if (auto made = create_folder(file->parent_path()); !made) return made;
  fs::path tmp = *file;
  tmp.replace_extension("json.tmp");
  if (auto w = fsutil::write_file(tmp, json::write_indented(data), /*sync=*/true); !w) return w;
  return fsutil::rename_file(tmp, *file);
}

}  // namespace mirvane::commands::storage
