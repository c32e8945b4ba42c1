// The shortcut drawer's records: `Shortcut` (one entry: a file, folder or web link) and
// `ShortcutFolder` (one group). Both live in `AppConfig::shortcuts` / `shortcutFolders` and are
// stored exactly as received: nothing checks that a folderId names a group or that ids are
// unique.
//
// Readers return the record or one error text (text reader: with the position); writers cannot
// fail. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"

namespace mirvane::records {

struct Shortcut {
  std::string id;
  std::string folderId;
  std::string targetPath;
  std::string name;
  std::string kind;
  std::string subLabel;
  bool promoted = false;

  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

struct ShortcutFolder {
  std::string id;
  std::string name;
  std::string color;

  friend bool operator==(const ShortcutFolder&, const ShortcutFolder&) = default;
};

Result<Shortcut> shortcut_from_text(std::string_view text);
Result<Shortcut> shortcut_from_value(const json::Value& v);
std::string write_shortcut(const Shortcut& s);
std::string reply_shortcut(const Shortcut& s);

Result<ShortcutFolder> shortcut_folder_from_text(std::string_view text);
Result<ShortcutFolder> shortcut_folder_from_value(const json::Value& v);
std::string write_shortcut_folder(const ShortcutFolder& f);
std::string reply_shortcut_folder(const ShortcutFolder& f);

}  // namespace mirvane::records
