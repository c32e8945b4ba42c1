// A spell of failures of one file is told once: a full disk or a folder turned read-only fails
// every save until it is mended, a folder in the file's place fails every read, and each window
// reads and saves on every change, so a word per failure would be a box per keystroke.
#include <cstdio>
#include <map>
#include <mutex>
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
// The paths in a spell of failures, each with whether a save failed in it (then only a save that
// succeeds ends it: a file that reads but cannot be written is still failing).
std::map<std::string, bool>& failing() {
  static std::map<std::string, bool> paths;
  return paths;
}

}  // namespace

Result<void> told(shell::AppHandle& app, const fs::path& file, Result<void> outcome, Step step) {
  const std::string path = fsutil::utf8_lossy(file.string());
  bool starts = false;
  {
    std::lock_guard lock(spells_mutex);
    auto& spells = failing();
    auto at = spells.find(path);
    if (outcome) {
      if (at != spells.end() && (step == Step::save || !at->second)) spells.erase(at);
    } else if (at == spells.end()) {
      spells.emplace(path, step == Step::save);
      starts = true;
    } else if (step == Step::save) {
      at->second = true;
    }
  }
  if (!starts) return outcome;
  const std::string name = fsutil::utf8_lossy(file.filename().string());
  const bool reading = step == Step::read;
  std::fprintf(stderr, "%s: cannot be %s at %s: %s\n", name.c_str(), reading ? "read" : "saved",
               path.c_str(), outcome.error().c_str());
  json::Value::Object payload{{"file", json::Value(name)},
                              {"path", json::Value(path)},
                              {"cause", json::Value(outcome.error())}};
  app.emit(reading ? events::kDocumentNotRead : events::kDocumentNotSaved,
           json::write_compact(json::Value(std::move(payload))));
  return outcome;
}

}  // namespace mirvane::commands::storage
