/*
 * Builds the text of a desktop entry and manages the one file that holds it. enable() writes the
 * whole text to a temporary file and renames it over the entry, disable() removes the entry, and
 * is_enabled() parses it again on each call. No enabled flag is kept in memory, so a change made
 * to the file by another program is seen at the next call. File-system failures come back as error
 * results carrying the system's message and number.
 */
#include "shell/facilities/autostart.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace mirvane::shell {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEntryName = "com.mirvane.app.desktop";
// One of these anywhere in an argument puts the whole argument in quotes; % is not among them, as
// it is handled by doubling.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

std::string os_error(const std::error_code& ec) {
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

// The string-level escapes of a desktop-entry value.
std::string escape_value(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// A trailing CR is stripped too, so a file with CRLF line ends still matches its group and keys.
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && (s[start] == ' ' || s[start] == '\t')) ++start;
  return s.substr(start);
}

}  // namespace

std::string desktop_exec_argument(std::string_view arg) {
  std::string quoted;
  // An empty argument is quoted as well, or it would leave no word on the line.
  if (arg.find_first_of(kReserved) == std::string_view::npos && !arg.empty()) {
    quoted = arg;
  } else {
    quoted = "\"";
    for (char c : arg) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  }
  std::string out;
  // Quoting comes first, so its backslashes are doubled here: /a$b becomes "/a\$b" and then
  // "/a\\$b".
  for (char c : escape_value(quoted)) {
    out += c;
    if (c == '%') out += '%';  // a lone % would start a field code
  }
  return out;
}

std::string autostart_entry_text(std::string_view name, const fs::path& program) {
  std::string text = "[Desktop Entry]\nType=Application\nName=";
  text += escape_value(name);
  text += "\nExec=";
  text += desktop_exec_argument(program.native());
  text += "\nTerminal=false\n";
  return text;
}

Autostart::Autostart(fs::path folder, std::string name, fs::path program)
    : folder_(std::move(folder)),
      entry_(folder_ / kEntryName),
      name_(std::move(name)),
      program_(std::move(program)) {}

Result<void> Autostart::enable() const {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return make_error(os_error(ec));
  // Written beside and renamed, so a session starting meanwhile never reads half an entry.
  const fs::path tmp = entry_.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << autostart_entry_text(name_, program_);
    // Pushes buffered text out now, so a failed write shows in the stream state before the rename.
    out.flush();
    if (!out) {
      // Saved before remove() can change errno; a zero becomes EIO, so the error never carries the
      // success code.
      const int err = errno;
      fs::remove(tmp, ec);
      return make_error(os_error(std::error_code(err ? err : EIO, std::generic_category())));
    }
  }
  fs::rename(tmp, entry_, ec);
  if (ec) {
    // A separate code keeps the rename's error for the message below.
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return make_error(os_error(ec));
  }
  return {};
}

Result<void> Autostart::disable() const {
  std::error_code ec;
  fs::remove(entry_, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return make_error(os_error(ec));
  return {};
}

Result<bool> Autostart::is_enabled() const {
  std::error_code ec;
  const auto st = fs::status(entry_, ec);
  // Tested before the general error check, because a missing entry is a plain "no", not a failure.
  if (ec == std::errc::no_such_file_or_directory || st.type() == fs::file_type::not_found) {
    return false;
  }
  if (ec) return make_error(os_error(ec));
  if (st.type() != fs::file_type::regular) return false;
  std::ifstream in(entry_, std::ios::binary);
  if (!in) {
    return make_error(os_error(std::error_code(errno ? errno : EIO, std::generic_category())));
  }
  bool in_main_group = false;
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Any other group header clears the flag, so a Hidden key in another group has no effect.
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(line.substr(0, eq));
    const std::string value = trim(line.substr(eq + 1));
    // Either key alone is enough to switch the entry off, and the match is exact, case included.
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  return true;
}

}  // namespace mirvane::shell
