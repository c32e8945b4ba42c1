#include <cerrno>
#include <sys/stat.h>

#include "commands/storage/storage.h"
#include "commands/storage/storage_internal.h"
#include "fsutil/fsutil.h"

namespace mirvane::commands::storage {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultCharacter = "__default__";
constexpr std::string_view kPlug = "\xF0\x9F\x94\x8C";   // U+1F50C, no variation selector
constexpr std::string_view kPower = "\xE2\x8F\xBB";      // U+23FB

struct LabelKind {
  std::string_view action_prefix;
  std::string_view names[3];
};
// Tried in this order: Spanish, English, Japanese.
constexpr LabelKind kAlarm{"alarm:", {"Alarma", "Alarm", "アラーム"}};
constexpr LabelKind kTimer{"timer:", {"Temporizador", "Timer", "タイマー"}};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "<name> " then one or two digits, ':', exactly two digits, and nothing else.
bool is_name_with_time(std::string_view label, std::string_view name) {
  if (!label.starts_with(name)) return false;
  std::string_view rest = label.substr(name.size());
  if (rest.empty() || rest[0] != ' ') return false;
  rest.remove_prefix(1);
  std::size_t d = 0;
  while (d < rest.size() && d < 3 && is_digit(rest[d])) ++d;
  if (d < 1 || d > 2) return false;
  rest.remove_prefix(d);
  return rest.size() == 3 && rest[0] == ':' && is_digit(rest[1]) && is_digit(rest[2]);
}

}  // namespace

void repair_legacy_values(records::AppConfig& c) {
  if (c.companionCharacters.size() == 1 && c.companionCharacters[0] == kDefaultCharacter &&
      !c.companionCharacter.empty() && c.companionCharacter != kDefaultCharacter) {
    c.companionCharacters = {c.companionCharacter};
  }
  for (auto& b : c.buttons) {
    if (b.type == "system" && b.action == "shutdown" && b.emoji == kPlug) b.emoji = std::string(kPower);
  }
  for (auto& b : c.buttons) {
    if (b.type != "system") continue;
    const LabelKind* kind = b.action.starts_with(kAlarm.action_prefix)   ? &kAlarm
                            : b.action.starts_with(kTimer.action_prefix) ? &kTimer
                                                                         : nullptr;
    if (!kind) continue;
    for (std::string_view name : kind->names) {
      if (is_name_with_time(b.label, name)) {
        b.label = std::string(name);
        break;
      }
    }
  }
}

namespace {

Result<records::AppConfig> read_config(shell::AppHandle& app, const fs::path& file) {
  auto bytes = read_stored(file);
  if (!bytes) return make_error(bytes.error());
  if (!*bytes) return records::empty_app_config();
  auto config = read_document(**bytes, &records::app_config_from_text);
  if (!config) {
    // Set aside, the settings start as on a first run and the next save writes a new file. One
    // that stays answers the reader's text, so no window writes over it.
    auto moved = set_aside(app, file, config.error(), Announce::yes);
    if (!moved) return make_error(config.error());
    return records::empty_app_config();
  }
  repair_legacy_values(*config);
  return config;
}

}  // namespace

Result<records::AppConfig> load_config(shell::AppHandle& app) {
  auto folder = app.folder(shell::Folder::AppData);
  if (!folder) return make_error(folder.error());
  const fs::path file = *folder / records::kSettingsFile;
  return told_read(app, file, read_config(app, file));
}

namespace {

// The record as load_config's reply carries it: what a window that read it holds, read-only
// fields left out.
records::AppConfig as_answered(const records::AppConfig& c) {
  auto back = records::app_config_from_text(records::reply_app_config(c));
  return back ? *back : c;
}

}  // namespace

Result<void> save_config(const records::AppConfig& config,
                         const std::optional<records::AppConfig>& base, shell::AppHandle& app) {
  auto folder = app.folder(shell::Folder::AppData);
  if (!folder) return told(app, records::kSettingsFile, make_error(folder.error()), Step::write);
  const fs::path file = *folder / records::kSettingsFile;
  if (base) {
    // Storage commands run one at a time on the main thread, so nothing writes the file between
    // this read and the write below. Numbers are compared by value, as the page's copy went
    // through the page's own numbers.
    auto now = load_config(app);
    if (!now) return told(app, file, make_error(now.error()), Step::look);
    if (as_answered(*now) != *base) return make_error(std::string(kSettingsChanged));
  }
  if (auto made = create_folder(*folder); !made) return told(app, file, made, Step::write);
  auto kept = keep_before_replacing(app, file, &records::app_config_from_text, Announce::yes);
  if (!kept) return told(app, file, kept, Step::look);
  return told(app, file, fsutil::write_file_atomic(file, records::write_app_config(config)), Step::write);
}

Result<void> export_config(const records::AppConfig& config, const std::string& file_path) {
  // Beside it and renamed over it: a failed write (a full disk) leaves an earlier export whole.
  auto r = fsutil::write_file_atomic(file_path, records::write_app_config(config));
  if (!r) return make_error("Error escribiendo archivo: " + r.error());
  return {};
}

Result<records::AppConfig> import_config(const std::string& file_path) {
  auto text = fsutil::read_file_utf8(file_path);
  if (!text) return make_error("Error leyendo archivo: " + text.error());
  auto config = records::app_config_from_text(*text);
  if (!config) return make_error("Error parseando configuración: " + config.error());
  return config;
}

// --- shared with the documents ---

Result<bool> file_present(const fs::path& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) == 0) return true;
  // Only a missing file means "nothing saved yet"; a file that exists but cannot be examined must
  // not be taken for a first run, or the next save would replace the user's settings.
  if (errno == ENOENT) return false;
  return make_error(fsutil::os_error_text(errno));
}

Result<void> create_folder(const fs::path& folder) { return fsutil::make_private_folders(folder); }

}  // namespace mirvane::commands::storage
