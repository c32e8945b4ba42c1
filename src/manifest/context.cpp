/*
 * Fills in the manifest from constants and version macros: identity first, then the one start-up
 * window, then the security settings. It has no way to report an error, and each call builds a
 * fresh, independent value.
 */
#include "manifest/context.h"

namespace mirvane::manifest {
namespace {

constexpr const char* kProductName = "Mirvane";

// x and y stay unset beside `center`. Several lines repeat the defaults of WindowRecord, so
// changing such a default there does not change this window.
WindowRecord main_window() {
  WindowRecord w;
  w.label = "main";
  w.create = true;
  w.url = "index.html";
  w.title = kProductName;
  w.width = 400;
  w.height = 200;
  w.center = true;
  w.resizable = false;
  w.maximizable = true;
  w.minimizable = true;
  w.closable = true;
  w.fullscreen = false;
  w.maximized = false;
  w.focus = true;
  w.focusable = true;
  w.visible = true;
  w.decorations = false;
  w.transparent = true;
  w.shadow = false;
  w.always_on_top = true;
  w.always_on_bottom = false;
  w.skip_taskbar = true;
  w.visible_on_all_workspaces = false;
  w.content_protected = false;
  w.drag_drop_enabled = true;
  w.zoom_hotkeys_enabled = false;
  w.use_https_scheme = false;
  w.incognito = false;
  w.browser_extensions_enabled = false;
  w.javascript_disabled = false;
  return w;
}

}  // namespace

Manifest application_manifest() {
  Manifest m;
  auto& id = m.identity;
  id.product_name = kProductName;
  id.version = MIRVANE_VERSION;
  // The text and the numbers come from separate macros, which must name the same version.
  id.semver = Version{MIRVANE_VERSION_MAJOR, MIRVANE_VERSION_MINOR, MIRVANE_VERSION_PATCH};
  id.identifier = "com.mirvane.app";
  id.description = "Mirvane - Floating dock of shortcuts for artists";
  id.authors = kProductName;
  id.package_name = "brantover";

  m.windows.push_back(main_window());

  auto& sec = m.security;
  // Leaves the optional empty, which means that no policy is added, rather than an empty one.
  sec.content_security_policy.reset();
  sec.freeze_prototype = false;
  sec.isolation_layer = false;
  sec.inject_global_shell_object = false;
  sec.tray_icon = false;
  // Only the folders the views show files from: serving any path would let a page (or a
  // remote page it frames) read every file the user can.
  sec.local_file_roots = {
      {BaseFolder::Resource, ""},
      {BaseFolder::AppData, "companion"},
      {BaseFolder::LocalData, "cajon/thumbs"},
  };
  return m;
}

}  // namespace mirvane::manifest
