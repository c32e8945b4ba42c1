// The permission set: which commands of the shell's own facilities ("plugin:<facility>|<command>")
// a view may call, from which windows, and the scopes those commands work within. The
// application's own commands are not in it; every window may call them.
//
// The set is one static table (grants per command key); checking is a pure function of the key,
// the calling window's label and whether the calling page is of the application's own origin.
// Thread-agnostic; the table is immutable and lives for the whole process.
//
// Failure texts are the ones the calling view sees, exactly:
//   "Command " + key + " not allowed by ACL"                          (check)
//   "forbidden path: " + path                                         (check_fs_path)
//   "Not allowed to open url " + url                                  (check_opener_url)
//   "program not allowed on the configured shell scope: " + program   (check_shell_program)
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace mirvane::manifest {

// Where the calling page comes from: the application's own origin or anywhere else.
enum class PageContext { Local, Remote };

struct Grant {
  std::span<const std::string_view> windows;  // glob patterns matched against the window label
  PageContext context = PageContext::Local;
  int scope = 0;                              // command scope number; 0: none
};

struct CommandGrants {
  std::string_view key;  // "plugin:window|set_position"
  std::span<const Grant> grants;
};

// The grants left after a successful check: the command scopes they carry (numbers, in table
// order, without 0). A facility that works with scopes combines them with its facility-wide one.
struct Allowed {
  std::vector<int> scopes;
};

class PermissionSet {
 public:
  explicit PermissionSet(std::span<const CommandGrants> table) : table_(table) {}

  // Checks one facility call. Error: "Command " + key + " not allowed by ACL" when the key has
  // no grant whose window patterns match `window_label` and whose context is `context`
  // (unknown keys included).
  Result<Allowed> check(std::string_view key, std::string_view window_label,
                        PageContext context) const;

  std::span<const CommandGrants> table() const { return table_; }

 private:
  std::span<const CommandGrants> table_;
};

// The application's permission set (static).
const PermissionSet& permission_set();

// "Command " + key + " not allowed by ACL".
std::string acl_refusal(std::string_view key);

// Glob match for window labels and URLs: `*` matches any run of characters (none included),
// `?` one character; everything else matches itself.
bool glob_match(std::string_view pattern, std::string_view text);

// Path glob of the file-access scopes, matched component by component ("/" separates them):
// "**" matches any number of whole components (none included), `*` and `?` match within one
// component as in glob_match. No wildcard matches a component that begins with "." unless the
// pattern spells that dot itself (".*", ".config/*"), so hidden files and folders (~/.bashrc,
// ~/.ssh, ~/.config/autostart, our own data under ~/.local) are outside "$HOME/**/*".
bool path_glob_match(std::string_view pattern, std::string_view path);

// The folders the file-access path variables stand for. Empty: that variable is not known and
// its patterns match nothing.
struct PathVariables {
  std::filesystem::path document;  // $DOCUMENT: the user's Documents folder
  std::filesystem::path download;  // $DOWNLOAD: the user's Downloads folder
  std::filesystem::path home;      // $HOME
};

// File access: allowed when the path matches an allowed pattern of the command scopes in
// `allowed` (the facility-wide file scope is empty) and no denied one, by path_glob_match below
// the variable's folder. The path must be absolute; it is normalised and its existing part
// resolved through symbolic links before it is matched, so ".." or a link cannot lead out of an
// allowed folder or into a hidden one. Error: "forbidden path: " +
// the path as given.
Result<void> check_fs_path(const Allowed& allowed, const PathVariables& vars,
                           const std::filesystem::path& path);

// Opener: "mailto:*", "tel:*", "http://*", "https://*". Error: "Not allowed to open url " + url.
Result<void> check_opener_url(std::string_view url);

// Process shell: `execute` carries no program scope, so every program is refused with
// "program not allowed on the configured shell scope: " + program.
Result<void> check_shell_program(std::string_view program);

}  // namespace mirvane::manifest
