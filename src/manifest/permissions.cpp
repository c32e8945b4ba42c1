/*
 * Decides whether a page may call a facility command and what that call may touch. A call first
 * goes through PermissionSet::check, which scans the static grant table by key, page origin and
 * window label and returns the scope numbers of the matching grants. check_fs_path then uses those
 * numbers to pick path patterns from kScopes, so for file access the result of the first step has
 * to be carried into the second. The opener and shell checks need no grant data. The tables are
 * constant, and a refusal comes back as an error text.
 */
#include "manifest/permissions.h"

#include <array>
#include <cstring>
#include <system_error>

namespace mirvane::manifest {
namespace {

using std::string_view_literals::operator""sv;

// Every grant applies to the same windows: the application's own window labels, the pinned
// notes by prefix. No webview-label patterns.
constexpr std::string_view kWindows[] = {
    "cajon"sv,   "companion"sv, "configurator"sv, "contextmenu"sv, "main"sv,
    "notepad"sv, "palette"sv,   "orlet"sv,        "stikka-*"sv,    "recolector"sv,
};

constexpr Grant kOne[] = {{kWindows, PageContext::Local, 0}};
// Two equal grants give the same answer as one: both match or neither does, and scope 0 adds no
// number to the result.
constexpr Grant kTwo[] = {{kWindows, PageContext::Local, 0}, {kWindows, PageContext::Local, 0}};
// For window "main" all three grants match, but only the last carries a scope, so check returns
// scopes {1}. Without that grant the command would still pass check, yet check_fs_path would
// refuse every path for lack of a scope.
constexpr Grant kReadTextFile[] = {{kWindows, PageContext::Local, 0},
                                   {kWindows, PageContext::Local, 0},
                                   {kWindows, PageContext::Local, 1}};
constexpr Grant kWriteTextFile[] = {{kWindows, PageContext::Local, 0},
                                    {kWindows, PageContext::Local, 2}};

// Keys are compared as whole strings, without wildcards, so a command passes only when it is
// spelled out here. Row order does not change which calls pass.
constexpr CommandGrants kTable[] = {
    {"plugin:app|bundle_type", kOne},
    {"plugin:app|identifier", kOne},
    {"plugin:app|name", kOne},
    {"plugin:app|register_listener", kOne},
    {"plugin:app|remove_listener", kOne},
    {"plugin:app|version", kOne},
    {"plugin:app|shell_version", kOne},

    {"plugin:autostart|disable", kOne},
    {"plugin:autostart|enable", kOne},
    {"plugin:autostart|is_enabled", kOne},

    {"plugin:dialog|message", kOne},
    {"plugin:dialog|open", kOne},
    {"plugin:dialog|save", kOne},

    {"plugin:event|emit", kOne},
    {"plugin:event|emit_to", kOne},
    {"plugin:event|listen", kOne},
    {"plugin:event|unlisten", kOne},

    {"plugin:fs|exists", kTwo},
    {"plugin:fs|mkdir", kOne},
    {"plugin:fs|read_dir", kOne},
    {"plugin:fs|read_file", kOne},
    {"plugin:fs|read_text_file", kReadTextFile},
    {"plugin:fs|read_text_file_lines", kOne},
    {"plugin:fs|read_text_file_lines_next", kOne},
    {"plugin:fs|write_text_file", kWriteTextFile},

    {"plugin:image|from_bytes", kOne},
    {"plugin:image|from_path", kOne},
    {"plugin:image|new", kOne},
    {"plugin:image|rgba", kOne},
    {"plugin:image|size", kOne},

    {"plugin:menu|append", kOne},
    {"plugin:menu|create_default", kOne},
    {"plugin:menu|get", kOne},
    {"plugin:menu|insert", kOne},
    {"plugin:menu|is_checked", kOne},
    {"plugin:menu|is_enabled", kOne},
    {"plugin:menu|items", kOne},
    {"plugin:menu|new", kOne},
    {"plugin:menu|popup", kOne},
    {"plugin:menu|prepend", kOne},
    {"plugin:menu|remove", kOne},
    {"plugin:menu|remove_at", kOne},
    {"plugin:menu|set_accelerator", kOne},
    {"plugin:menu|set_as_app_menu", kOne},
    {"plugin:menu|set_as_help_menu_for_nsapp", kOne},
    {"plugin:menu|set_as_window_menu", kOne},
    {"plugin:menu|set_as_windows_menu_for_nsapp", kOne},
    {"plugin:menu|set_checked", kOne},
    {"plugin:menu|set_enabled", kOne},
    {"plugin:menu|set_icon", kOne},
    {"plugin:menu|set_text", kOne},
    {"plugin:menu|text", kOne},

    {"plugin:opener|open_url", kOne},
    {"plugin:opener|reveal_item_in_dir", kOne},

    {"plugin:path|basename", kTwo},
    {"plugin:path|dirname", kTwo},
    {"plugin:path|extname", kTwo},
    {"plugin:path|is_absolute", kTwo},
    {"plugin:path|join", kTwo},
    {"plugin:path|normalize", kTwo},
    {"plugin:path|resolve", kTwo},
    {"plugin:path|resolve_directory", kTwo},

    {"plugin:resources|close", kOne},

    {"plugin:shell|execute", kOne},

    {"plugin:tray|get_by_id", kOne},
    {"plugin:tray|new", kOne},
    {"plugin:tray|remove_by_id", kOne},
    {"plugin:tray|set_icon", kOne},
    {"plugin:tray|set_icon_as_template", kOne},
    {"plugin:tray|set_menu", kOne},
    {"plugin:tray|set_show_menu_on_left_click", kOne},
    {"plugin:tray|set_temp_dir_path", kOne},
    {"plugin:tray|set_title", kOne},
    {"plugin:tray|set_tooltip", kOne},
    {"plugin:tray|set_visible", kOne},

    {"plugin:webview|create_webview_window", kOne},
    {"plugin:webview|get_all_webviews", kOne},
    {"plugin:webview|internal_toggle_devtools", kOne},
    {"plugin:webview|webview_position", kOne},
    {"plugin:webview|webview_size", kOne},

    {"plugin:window|available_monitors", kOne},
    {"plugin:window|close", kOne},
    {"plugin:window|current_monitor", kTwo},
    {"plugin:window|cursor_position", kOne},
    {"plugin:window|frame_painted", kOne},
    {"plugin:window|frame_settled", kOne},
    {"plugin:window|get_all_windows", kOne},
    {"plugin:window|hide", kOne},
    {"plugin:window|inner_position", kOne},
    {"plugin:window|inner_size", kOne},
    {"plugin:window|internal_toggle_maximize", kOne},
    {"plugin:window|is_always_on_top", kOne},
    {"plugin:window|is_closable", kOne},
    {"plugin:window|is_decorated", kOne},
    {"plugin:window|is_enabled", kOne},
    {"plugin:window|is_focused", kOne},
    {"plugin:window|is_fullscreen", kOne},
    {"plugin:window|is_maximizable", kOne},
    {"plugin:window|is_maximized", kOne},
    {"plugin:window|is_minimizable", kOne},
    {"plugin:window|is_minimized", kOne},
    {"plugin:window|is_resizable", kOne},
    {"plugin:window|is_visible", kOne},
    {"plugin:window|monitor_from_point", kOne},
    {"plugin:window|outer_position", kTwo},
    {"plugin:window|outer_size", kOne},
    {"plugin:window|primary_monitor", kOne},
    {"plugin:window|scale_factor", kOne},
    {"plugin:window|set_focus", kOne},
    {"plugin:window|set_ignore_cursor_events", kOne},
    {"plugin:window|set_position", kOne},
    {"plugin:window|set_size", kOne},
    {"plugin:window|show", kOne},
    {"plugin:window|start_dragging", kOne},
    {"plugin:window|theme", kOne},
    {"plugin:window|title", kOne},
};

// Command scopes by number. Both allow every file at any depth under Documents, Downloads and
// home, and deny nothing.
enum class PathVar { Document, Download, Home };
struct PathPattern {
  PathVar var;
  std::string_view below;  // glob over the components below the variable's folder
};
// One match among the three is enough. Document and Download count on their own when those folders
// lie outside home.
constexpr PathPattern kUserFiles[] = {
    {PathVar::Document, "**/*"}, {PathVar::Download, "**/*"}, {PathVar::Home, "**/*"}};
struct Scope {
  // The number a Grant refers to. A grant number with no entry in kScopes selects no patterns and
  // so allows no path.
  int number;
  std::span<const PathPattern> allow;
  // Tested before allow; a hit here refuses the path whatever the other lists say.
  std::span<const PathPattern> deny;
};
constexpr Scope kScopes[] = {{1, kUserFiles, {}}, {2, kUserFiles, {}}};

constexpr std::string_view kOpenerUrls[] = {"mailto:*"sv, "tel:*"sv, "http://*"sv, "https://*"sv};

// The set stores a span over kTable, not a copy, so the table has to live as long as the set.
const PermissionSet kPermissionSet{kTable};

// Also true for "." and "..", so wildcards refuse a parent step too. The empty test comes first
// because front() on an empty view is undefined.
bool hidden(std::string_view component) { return !component.empty() && component.front() == '.'; }

// One component against one pattern component. A leading dot is matched only by a dot the
// pattern spells: no wildcard stands for it.
bool component_matches(std::string_view pattern, std::string_view component) {
  // glob_match knows no dot rule: "*rc" would accept ".bashrc" there, so the refusal has to come
  // before it. With ".*" both sides begin with a dot and glob_match decides.
  if (hidden(component) && !hidden(pattern)) return false;
  return glob_match(pattern, component);
}

// Component-wise glob: "**" matches any number of components (none included) that are not
// hidden, other components match one component with component_matches.
bool components_match(std::span<const std::string> pattern, std::span<const std::string> path) {
  // A used-up pattern matches only a used-up path, which is why "*" does not accept "a/b".
  if (pattern.empty()) return path.empty();
  if (pattern.front() == "**") {
    for (std::size_t skip = 0; skip <= path.size(); ++skip) {
      if (components_match(pattern.subspan(1), path.subspan(skip))) return true;
      if (skip < path.size() && hidden(path[skip])) return false;
    }
    return false;
  }
  if (path.empty() || !component_matches(pattern.front(), path.front())) return false;
  return components_match(pattern.subspan(1), path.subspan(1));
}

// Empty pieces are dropped: "/a//b/" gives "a" and "b", and an empty text gives an empty list. The
// returned strings are copies, independent of the text.
std::vector<std::string> split_components(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.emplace_back(text.substr(start, end - start));
    // After the last piece end is text.size(), so start goes one past it and the loop ends.
    start = end + 1;
  }
  return out;
}

// The existing part resolved through links, the rest normalised; empty on failure.
std::filesystem::path resolved(const std::filesystem::path& p) {
  std::error_code ec;
  // weakly_canonical accepts a path whose tail does not exist, so a file about to be created can
  // be checked. This overload reports file-system errors through ec instead of throwing
  // filesystem_error.
  auto out = std::filesystem::weakly_canonical(p, ec);
  if (ec) return {};
  return out.lexically_normal();
}

bool pattern_allows(const PathPattern& pattern, const PathVariables& vars,
                    const std::filesystem::path& path) {
  const std::filesystem::path* base = nullptr;
  switch (pattern.var) {
    case PathVar::Document: base = &vars.document; break;
    case PathVar::Download: base = &vars.download; break;
    case PathVar::Home: base = &vars.home; break;
  }
  if (base->empty() || !base->is_absolute()) return false;
  // The path passed in already has its links resolved, so the folder needs the same treatment: if
  // home itself is a link, the two would otherwise share no prefix.
  const auto root = resolved(*base);
  if (root.empty()) return false;
  // The variable's folder is matched literally (a home folder may hold glob characters); only
  // the part below it is a pattern.
  auto rel = path.lexically_relative(root);
  if (rel.empty()) return false;
  const std::string rel_text = rel.generic_string();
  // With root "/home/u", "/home/u/a/b.txt" has become "a/b.txt" and goes on to the glob. The
  // folder itself has become "." and "/home/u2/x" has become "../u2/x"; both are refused, so a
  // sibling sharing the name's beginning is not taken for a child.
  if (rel_text == "." || rel_text == ".." || rel_text.starts_with("../")) return false;
  return path_glob_match(pattern.below, rel_text);
}

}  // namespace

// Splitting both sides first keeps `*` and `?` from crossing a "/". Leading, trailing and doubled
// slashes have no effect on the result.
bool path_glob_match(std::string_view pattern, std::string_view path) {
  const auto want = split_components(pattern);
  const auto have = split_components(path);
  return components_match(want, have);
}

std::string acl_refusal(std::string_view key) {
  std::string out = "Command ";
  out += key;
  out += " not allowed by ACL";
  return out;
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point: linear for the patterns we hold.
  std::size_t p = 0, t = 0;
  // npos means no star has been met yet, so a mismatch is final. resume is the text position up to
  // which the latest star has swallowed.
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star starts out matching nothing. An earlier star is forgotten here, since the latest
      // one can absorb whatever the earlier one could have.
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      // Lets the latest star take one more character and retries the pattern after it. For "a*b*c"
      // against "axxbyyc", the first star grows over "xx" until "b" fits, the second over "yy"
      // until "c" fits.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Anything left besides stars means the text was too short: "a*b*c" against "axxbyy" still has
  // "c" left and fails.
  return p == pattern.size();
}

Result<Allowed> PermissionSet::check(std::string_view key, std::string_view window_label,
                                     PageContext context) const {
  Allowed allowed;
  // Kept apart from the scope list because a call can be allowed with no scope at all, as
  // "plugin:fs|exists" is.
  bool any = false;
  for (const auto& entry : table_) {
    if (entry.key != key) continue;
    // There is no early exit on a match, since a later grant may carry a scope: for
    // "plugin:fs|read_text_file" it is the third one.
    for (const auto& grant : entry.grants) {
      if (grant.context != context) continue;
      bool label_ok = false;
      for (auto pattern : grant.windows) {
        if (glob_match(pattern, window_label)) {
          label_ok = true;
          break;
        }
      }
      if (!label_ok) continue;
      any = true;
      if (grant.scope != 0) allowed.scopes.push_back(grant.scope);
    }
  }
  if (!any) return make_error(acl_refusal(key));
  return allowed;
}

const PermissionSet& permission_set() { return kPermissionSet; }

Result<void> check_fs_path(const Allowed& allowed, const PathVariables& vars,
                           const std::filesystem::path& path) {
  // Names the path as given, not the resolved one, so the text does not show where a link leads.
  auto refuse = [&] { return make_error("forbidden path: " + path.string()); };
  const std::string& raw = path.native();
  // A zero byte ends a name in system calls, so the file opened could differ from the one checked.
  // These tests look at the path before resolving it.
  if (raw.empty() || !path.is_absolute() || raw.find('\0') != std::string::npos) return refuse();
  const auto real = resolved(path);
  if (real.empty()) return refuse();

  bool allow = false;
  for (int number : allowed.scopes) {
    for (const auto& scope : kScopes) {
      if (scope.number != number) continue;
      for (const auto& pattern : scope.deny) {
        // A denied pattern returns at once while an allowed one only sets the flag, so a deny in a
        // later scope still overrides an earlier allow.
        if (pattern_allows(pattern, vars, real)) return refuse();
      }
      for (const auto& pattern : scope.allow) {
        if (pattern_allows(pattern, vars, real)) allow = true;
      }
    }
  }
  // Also the outcome for an empty scope list, where the loops never run.
  if (!allow) return refuse();
  return {};
}

Result<void> check_opener_url(std::string_view url) {
  for (auto pattern : kOpenerUrls) {
    if (glob_match(pattern, url)) return {};
  }
  std::string text = "Not allowed to open url ";
  text += url;
  return make_error(std::move(text));
}

// There is no success path. "plugin:shell|execute" has a grant and passes check, so the refusal of
// the program has to come from this function.
Result<void> check_shell_program(std::string_view program) {
  std::string text = "program not allowed on the configured shell scope: ";
  text += program;
  return make_error(std::move(text));
}

}  // namespace mirvane::manifest
