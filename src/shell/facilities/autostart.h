// Start with login: an XDG autostart entry ($XDG_CONFIG_HOME/autostart, default
// ~/.config/autostart) whose Exec runs the program's absolute path with no arguments.
//
// Any thread; plain file operations. Errors are the file-system error's text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace mirvane::shell {

// One argument of an Exec line, quoted and escaped by the desktop-entry rules: quoted when it
// holds a reserved character, `"` `` ` `` `$` `\` escaped inside the quotes, then the string-level
// escapes (`\` doubled, newline/tab/CR as \n \t \r), and `%` written `%%`.
std::string desktop_exec_argument(std::string_view arg);

// The whole entry text for `name` running `program` (absolute) without arguments.
std::string autostart_entry_text(std::string_view name, const std::filesystem::path& program);

class Autostart {
 public:
  // `folder`: the autostart folder (see resolve_autostart_folder in shell/portable/folders.h).
  // `program` must be absolute. The entry file is folder / "com.mirvane.app.desktop".
  Autostart(std::filesystem::path folder, std::string name, std::filesystem::path program);

  // Writes the entry (creating the folder), replacing an older one.
  Result<void> enable() const;
  // Removes the entry; a missing entry is no error.
  Result<void> disable() const;
  // True when the entry exists and is not switched off (Hidden=true or
  // X-GNOME-Autostart-enabled=false, as a session manager may write).
  Result<bool> is_enabled() const;

  const std::filesystem::path& entry_file() const { return entry_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path entry_;
  std::string name_;
  std::filesystem::path program_;
};

}  // namespace mirvane::shell
