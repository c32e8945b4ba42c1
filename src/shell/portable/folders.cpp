/*
 * Finds the program's folders in two stages. current_folder_environment reads the variables, the
 * password entry and the program's path into a snapshot; resolve_folder and
 * resolve_autostart_folder then work from that snapshot alone and report a failure as an error
 * result. Both apply base_folder's rule for choosing between an XDG variable and the home folder.
 * find_web_process_folder stands apart: it takes the program's path and looks on disk at the time
 * of the call.
 */
#include "shell/portable/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#ifndef MIRVANE_DATA_FROM_PROGRAM
// Joined to the program's folder and then normalised: /usr/bin/mirvane gives
// /usr/bin/../share/mirvane, which becomes /usr/share/mirvane. The #ifndef lets the build set
// another path.
#define MIRVANE_DATA_FROM_PROGRAM "../share/mirvane"
#endif
#ifndef MIRVANE_MODULE_FROM_PROGRAM
#define MIRVANE_MODULE_FROM_PROGRAM "../lib/mirvane"
#endif

namespace mirvane::shell {
namespace {

namespace fs = std::filesystem;

// An unset variable gives nullopt and an empty one an empty string, so callers have to test for
// both. The value is copied because getenv's own text may change with a later setenv.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// An XDG base folder: the variable when it holds an absolute path, else home / fallback.
std::optional<fs::path> base_folder(const std::optional<std::string>& xdg,
                                    const std::optional<std::string>& home,
                                    const char* fallback) {
  if (xdg && !xdg->empty() && fs::path(*xdg).is_absolute()) return fs::path(*xdg);
  if (home && !home->empty() && fs::path(*home).is_absolute()) return fs::path(*home) / fallback;
  return std::nullopt;
}

Error unknown() { return make_error(std::string(kUnknownPath)); }

// Where the installed data folder lies from the program's folder: "../share/mirvane" with the
// usual install folders (the build passes its own, see cmake/Install.cmake).
fs::path installed_data_from_program() { return MIRVANE_DATA_FROM_PROGRAM; }

}  // namespace

FolderEnvironment current_folder_environment() {
  FolderEnvironment e;
  e.home = env("HOME");
  if (!e.home || e.home->empty()) {
    // getpwuid_r puts the entry's strings in this buffer and pw points into it, so pw_dir is
    // copied into e.home before the buffer goes out of scope.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    // A user without an entry also gives 0, with found left null, so both are tested. If the
    // lookup fails, home stays unset or empty and base_folder turns it down.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
        found->pw_dir) {
      e.home = std::string(found->pw_dir);
    }
  }
  e.xdg_data_home = env("XDG_DATA_HOME");
  e.xdg_cache_home = env("XDG_CACHE_HOME");
  e.xdg_config_home = env("XDG_CONFIG_HOME");
  std::error_code ec;
  // The error_code overload does not throw; when the link cannot be read, program stays unset and
  // the installed data folder is not looked for.
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.is_absolute()) e.program = exe;
  if (e.program) {
    // /proc/self/exe has its links resolved, so ".." here is the real parent folder.
    fs::path data = (e.program->parent_path() / installed_data_from_program()).lexically_normal();
    if (fs::is_directory(data / "resources", ec)) e.installed_data = data;
  }
  return e;
}

Result<fs::path> resolve_folder(Folder which, const FolderEnvironment& e) {
  std::optional<fs::path> base;
  switch (which) {
    case Folder::AppData:
      base = base_folder(e.xdg_data_home, e.home, ".local/share");
      break;
    case Folder::LocalData:
      base = base_folder(e.xdg_cache_home, e.home, ".cache");
      break;
    case Folder::Resource:
      // Resource returns from inside the switch, since the application identifier appended at the
      // end belongs to the per-user folders.
      if (e.installed_data && e.installed_data->is_absolute()) return *e.installed_data;
      if (!e.program || !e.program->is_absolute() || !e.program->has_parent_path()) {
        return unknown();
      }
      return e.program->parent_path();
  }
  if (!base) return unknown();
  return *base / kAppIdentifier;
}

Result<fs::path> resolve_autostart_folder(const FolderEnvironment& e) {
  auto base = base_folder(e.xdg_config_home, e.home, ".config");
  if (!base) return unknown();
  return *base / "autostart";
}

std::optional<fs::path> find_web_process_folder(const fs::path& program) {
  if (!program.is_absolute() || !program.has_parent_path()) return std::nullopt;
  const fs::path folder = program.parent_path();
  // The installed place comes first and so wins when both hold the module. With the default path,
  // /usr/bin/mirvane is tried at /usr/lib/mirvane/web-process, then at /usr/bin/web-process.
  for (const fs::path& candidate :
       {(folder / MIRVANE_MODULE_FROM_PROGRAM / kWebProcessFolder).lexically_normal(),
        folder / kWebProcessFolder}) {
    std::error_code ec;
    // A folder with the module's name does not count, and a path that cannot be examined is
    // treated as not holding it.
    if (fs::is_regular_file(candidate / kWebProcessModule, ec)) return candidate;
  }
  return std::nullopt;
}

}  // namespace mirvane::shell
