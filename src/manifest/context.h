// The application context: everything the shell is run with, built from data compiled into the
// program (nothing is read from files): the manifest (identity, the one declared window `main`,
// the security settings), the permission set for the shell's facility commands, the embedded
// front-end files and the default window icon. `generated_context` (front_end/front_end.h)
// assembles the program's; this header holds the types and the parts that need no front end.
//
// Threads: the context is built once, on the context-creation thread; it is moved to the main
// thread and only read afterwards. The permission set, asset table and icon it points at are
// static data that live for the whole process.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "manifest/assets.h"
#include "manifest/permissions.h"

namespace mirvane::manifest {

struct Version {
  int major = 0;
  int minor = 0;
  int patch = 0;
};

struct Identity {
  std::string product_name;  // "Mirvane"; also the name of the executable file
  std::string version;       // the project's version (CMakeLists.txt), "1.3.0"
  Version semver;            // the same version, parsed
  std::string identifier;    // "com.mirvane.app"
  std::string description;
  std::string authors;
  std::string package_name;  // internal package name
};

// One window's settings under the keys the front end also uses when it creates windows
// (`label`, `url`, `width`, `alwaysOnTop`, ...). Unset optionals mean "the shell's default".
// The shell can use this type as its window configuration for front-end-created windows too.
struct WindowRecord {
  std::string label;
  bool create = false;             // `create`: made by the shell at start-up
  std::string url = "index.html";  // `url`: a path of the embedded front end
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> x, y;
  bool center = false;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<bool> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool focus = true;
  bool focusable = true;
  bool visible = true;
  bool decorations = true;
  bool transparent = false;
  bool shadow = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool use_https_scheme = false;
  std::optional<std::string> theme;             // unset: follows the system
  std::optional<std::string> background_color;  // unset
  std::optional<bool> background_throttling;    // unset: the engine's own behaviour
  std::optional<bool> devtools;                 // unset
  bool incognito = false;
  bool browser_extensions_enabled = false;
  bool javascript_disabled = false;
  std::optional<std::string> user_agent, proxy_url, data_directory, additional_browser_args,
      window_classname, parent;
};

// The path resolver's folders, as the manifest names them (the shell maps them to its own).
enum class BaseFolder { AppData, LocalData, Resource };

// A folder the local-file scheme may serve from: a base folder of the path resolver and a
// relative part below it (empty: the base itself).
struct LocalFileRoot {
  BaseFolder base;
  std::string below;
};

struct SecuritySettings {
  std::optional<std::string> content_security_policy;  // none: the shell adds no policy
  bool freeze_prototype = false;
  bool isolation_layer = false;  // the views call the bridge directly
  bool inject_global_shell_object = false;
  // The local-file scheme serves only regular files inside these folders (resource pages,
  // companion media, drawer previews); see shell/portable/local_files.h.
  std::vector<LocalFileRoot> local_file_roots;
  bool tray_icon = false;
};

struct Manifest {
  Identity identity;
  std::vector<WindowRecord> windows;  // exactly one: `main`
  SecuritySettings security;
};

// 32x32 RGBA, row-major, 4 bytes per pixel, straight (not premultiplied) alpha.
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes, static storage
};

struct AppContext {
  Manifest manifest;
  const PermissionSet* permissions = nullptr;  // static, never null in a generated context
  const AssetTable* assets = nullptr;          // static, never null in a generated context
  WindowIcon default_icon;
};

// The manifest: identity, the one window `main`, the security settings. No failure of its own.
Manifest application_manifest();

}  // namespace mirvane::manifest
