// The path resolver: the application-data, local-data and resource folders (and the autostart
// folder) as a pure function of an environment snapshot, so it is tested without touching the
// real environment.
//
// Thread-agnostic. `current_folder_environment` reads getenv, the password database and
// /proc/self/exe, and looks for the installed data folder; call it once and keep the snapshot
// (getenv races with setenv).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "shell/app.h"

namespace mirvane::shell {

inline constexpr const char* kAppIdentifier = "com.mirvane.app";

struct FolderEnvironment {
  std::optional<std::string> home;             // $HOME, else the password database's home
  std::optional<std::string> xdg_data_home;    // $XDG_DATA_HOME
  std::optional<std::string> xdg_cache_home;   // $XDG_CACHE_HOME
  std::optional<std::string> xdg_config_home;  // $XDG_CONFIG_HOME
  std::optional<std::filesystem::path> program;  // the program file (/proc/self/exe)
  // The installed data folder (<prefix>/share/mirvane for <prefix>/bin/mirvane), set only when
  // it holds a "resources" folder.
  std::optional<std::filesystem::path> installed_data;
};

FolderEnvironment current_folder_environment();

// AppData: $XDG_DATA_HOME/com.mirvane.app, else $HOME/.local/share/com.mirvane.app.
// LocalData: $XDG_CACHE_HOME/com.mirvane.app, else $HOME/.cache/com.mirvane.app.
// Resource: the folder whose "resources" subfolder holds the pages and the built-in media: the
// installed data folder when there is one, else the folder holding the program file (the build
// tree keeps resources/ beside the program). Both follow the program's own location, so an
// installed prefix may be moved as a whole.
// An XDG variable that is unset, empty or relative is ignored, as the XDG base-directory rules
// say. Error: "unknown path" when the folder cannot be resolved (no absolute home, no program
// path). Creates nothing.
Result<std::filesystem::path> resolve_folder(Folder which, const FolderEnvironment& env);

// $XDG_CONFIG_HOME/autostart, else $HOME/.config/autostart. Error: "unknown path".
Result<std::filesystem::path> resolve_autostart_folder(const FolderEnvironment& env);

// The program's web extension (src/web_process), which the web engine loads into every web
// process, and the folder of its own that holds it (the engine loads every module of the folder
// it is given).
inline constexpr const char* kWebProcessFolder = "web-process";
inline constexpr const char* kWebProcessModule = "libmirvane-web-process.so";

// The folder holding kWebProcessModule for the program file `program`, found as the launcher
// finds the application module: in <prefix>/<libdir>/mirvane when the program is installed, else
// beside the program (the build tree); never where the environment or the working folder says.
// nullopt when neither holds it. Reads the file system.
std::optional<std::filesystem::path> find_web_process_folder(const std::filesystem::path& program);

}  // namespace mirvane::shell
