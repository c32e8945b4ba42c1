/*
 * Decides whether a stored document may be overwritten and keeps a damaged one from being lost.
 * may_replace reads the file through read_stored and, if it does not parse, has set_aside rename
 * it to a free sibling name and optionally announce that. A readable document may be replaced only
 * if it still matches the base the caller gives, or if no base is given.
 */
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "commands/storage/storage.h"
#include "commands/storage/storage_internal.h"
#include "common/events.h"
#include "fsutil/fsutil.h"
#include "json/parse.h"
#include "json/value.h"
#include "json/write.h"

namespace mirvane::commands::storage {

namespace fs = std::filesystem;

namespace {

long long unix_seconds_now() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count();
  // A clock set before 1970 gives 0, which keeps a minus sign out of the file name.
  return s < 0 ? 0 : static_cast<long long>(s);
}

std::string shown(const fs::path& p) { return fsutil::utf8_lossy(p.string()); }

}  // namespace

// For config.json at second 1700000000, n = 0 gives config.corrupt-1700000000.json and n = 2 gives
// config.corrupt-1700000000-2.json.
fs::path set_aside_path(const fs::path& file, long long unix_seconds, unsigned n) {
  std::string name = "corrupt-" + std::to_string(unix_seconds);
  if (n > 0) name += "-" + std::to_string(n);
  name += ".json";
  fs::path p = file;
  p.replace_extension(name);  // config.json -> config.corrupt-<secs>.json
  return p;
}

// An empty optional means there is no file, which differs from a file with empty text and from a
// failed read.
Result<std::optional<std::string>> read_stored(const fs::path& file) {
  auto present = file_present(file);
  if (!present) return make_error(present.error());
  if (!*present) return std::optional<std::string>();
  auto bytes = fsutil::read_file_bytes(file);
  if (!bytes) return make_error(bytes.error());
  return std::optional<std::string>(std::move(*bytes));
}

Result<fs::path> set_aside(shell::AppHandle& app, const fs::path& file, std::string_view damage,
                           Announce announce) {
  const std::string name = file.filename().string();
  const long long secs = unix_seconds_now();
  // Starts as EEXIST so that the loop runs at least once.
  int e = EEXIST;
  fs::path target;
  // Only a taken name leads to another try, so files set aside within the same second get -1, -2
  // and so on. Any other error ends the loop at once, and 1000 taken names count as a failure.
  for (unsigned n = 0; n < 1000 && e == EEXIST; ++n) {
    target = set_aside_path(file, secs, n);
    e = fsutil::rename_no_replace(file, target);
  }
  if (e != 0) {
    const std::string cause = fsutil::os_error_text(e);
    std::fprintf(stderr, "%s: cannot be read (%.*s) and could not be set aside: %s\n", name.c_str(),
                 static_cast<int>(damage.size()), damage.data(), cause.c_str());
    return make_error(cause);
  }
  std::fprintf(stderr, "%s: cannot be read (%.*s); set aside as %s\n", name.c_str(),
               static_cast<int>(damage.size()), damage.data(), shown(target).c_str());
  // Reached only after the rename succeeded, so the announced path is where the document now lies.
  if (announce == Announce::yes) {
    json::Value::Object payload{{"file", json::Value(name)}, {"path", json::Value(shown(target))}};
    app.emit(events::kDocumentSetAside, json::write_compact(json::Value(std::move(payload))));
  }
  return target;
}

Result<bool> may_replace(shell::AppHandle& app, const fs::path& file,
                         const std::optional<json::Value>& base, Announce announce) {
  auto bytes = read_stored(file);
  if (!bytes) return make_error(bytes.error());
  json::Value now;  // no file: null, as a load answers it
  if (*bytes) {
    auto document = read_document(**bytes, &json::parse);
    if (!document) {
      auto moved = set_aside(app, file, document.error(), announce);
      // If the damaged file could not be moved, the caller gets an error rather than leave to
      // overwrite it.
      if (!moved) return make_error(moved.error());
      return true;
    }
    now = std::move(*document);
  }
  // A missing file compares as null, so a base of null matches it, while any other base means the
  // document has gone since it was loaded.
  return !base || json::same_as_page_reads(now, *base);
}

}  // namespace mirvane::commands::storage
