// A spell of failed saves of one file is told once: a full disk or a folder turned read-only
// fails every save until it is mended, and each window saves on every change, so a word per
// failure would be a box per keystroke.
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "commands/storage/storage_internal.h"
#include "common/events.h"
#include "fsutil/fsutil.h"
#include "json/value.h"
#include "json/write.h"

namespace mirvane::commands::storage {

namespace fs = std::filesystem;

namespace {

std::mutex spells_mutex;
// The paths whose last save failed.
std::set<std::string>& failing() {
  static std::set<std::string> paths;
  return paths;
}

}  // namespace

Result<void> told(shell::AppHandle& app, const fs::path& file, Result<void> outcome) {
  const std::string path = fsutil::utf8_lossy(file.string());
  bool starts = false;
  {
    std::lock_guard lock(spells_mutex);
    if (outcome) failing().erase(path);
    else starts = failing().insert(path).second;
  }
  if (!starts) return outcome;
  const std::string name = fsutil::utf8_lossy(file.filename().string());
  std::fprintf(stderr, "%s: cannot be saved at %s: %s\n", name.c_str(), path.c_str(),
               outcome.error().c_str());
  json::Value::Object payload{{"file", json::Value(name)},
                              {"path", json::Value(path)},
                              {"cause", json::Value(outcome.error())}};
  app.emit(events::kDocumentNotSaved, json::write_compact(json::Value(std::move(payload))));
  return outcome;
}

}  // namespace mirvane::commands::storage
