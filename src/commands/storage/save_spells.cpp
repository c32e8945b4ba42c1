// A spell of failures of one file is told once: a full disk or a folder turned read-only fails
// every save until it is mended, a folder in the file's place fails every read, and each window
// reads and saves on every change, so a word per failure would be a box per keystroke.
#include <cstdint>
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

// A spell of failures of one file.
struct Spell {
  // A save failed in it: then only a save that succeeds ends it (a file that reads but cannot be
  // written is still failing).
  bool save_failed = false;
  // The cause of its last failed read and of its last failed save ("" while none).
  std::string read_cause, save_cause;
  // Its last failure was the folder refusing the write, when the folder had taken `folder_saves`
  // saves.
  bool folder_refused = false;
  std::uint64_t folder_saves = 0;
};

std::mutex spells_mutex;
// The files in a spell, by path.
std::map<std::string, Spell>& failing() {
  static std::map<std::string, Spell> spells;
  return spells;
}
// The saves that succeeded in each folder, by path.
std::map<std::string, std::uint64_t>& saved_in() {
  static std::map<std::string, std::uint64_t> folders;
  return folders;
}

// Whether a failure of `step` with `cause` ends the spell it comes in: the cause is new for that
// kind of failure, or the folder that refused the last write has taken one since.
bool ends(const Spell& spell, Step step, const std::string& cause, std::uint64_t folder_saves) {
  const std::string& before = step == Step::read ? spell.read_cause : spell.save_cause;
  if (!before.empty() && before != cause) return true;
  return spell.folder_refused && folder_saves != spell.folder_saves;
}

}  // namespace

Result<void> told(shell::AppHandle& app, const fs::path& file, Result<void> outcome, Step step) {
  const std::string path = fsutil::utf8_lossy(file.string());
  const std::string folder = fsutil::utf8_lossy(file.parent_path().string());
  bool starts = false;
  {
    std::lock_guard lock(spells_mutex);
    auto& spells = failing();
    auto at = spells.find(path);
    std::uint64_t& folder_saves = saved_in()[folder];
    if (outcome) {
      if (step == Step::write) ++folder_saves;
      if (at != spells.end() && (step != Step::read || !at->second.save_failed)) spells.erase(at);
    } else {
      const std::string& cause = outcome.error();
      if (at == spells.end() || ends(at->second, step, cause, folder_saves)) {
        at = spells.insert_or_assign(path, Spell{}).first;
        starts = true;
      }
      Spell& spell = at->second;
      if (step == Step::read) {
        spell.read_cause = cause;
      } else {
        spell.save_failed = true;
        spell.save_cause = cause;
      }
      spell.folder_refused = step == Step::write;
      spell.folder_saves = folder_saves;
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
