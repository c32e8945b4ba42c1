// The local-file scope: which files the local-file scheme may hand to a view. Only regular
// files that lie inside one of the given root folders once every symbolic link is resolved
// (realpath) are served; everything else is refused. This is what keeps a page (or a remote
// page framed by one) from reading arbitrary files by path.
//
// No GTK. Thread-agnostic; `resolve` touches the file system (realpath, stat) and nothing else.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace mirvane::shell {

// Decodes the path part of a URL into the bytes of a file-system path: percent escapes become
// bytes (so "%20" is a space and "%C3%A9" the UTF-8 "é"); raw non-ASCII bytes stay as they are;
// "+" stays "+" (this is a path, not a form). Error "invalid path encoding" for a malformed escape
// ("%4", "%zz") and for a NUL byte, escaped or raw.
Result<std::string> decode_url_path(std::string_view encoded);

enum class LocalFileStatus {
  Ok,
  NotFound,   // nothing there (answer 404)
  Forbidden,  // outside every root, not a regular file, or not an absolute clean path (403)
};

struct LocalFileLookup {
  LocalFileStatus status = LocalFileStatus::NotFound;
  std::filesystem::path path;  // Ok: the resolved (real) path to open
  std::uintmax_t size = 0;     // Ok: its size in bytes
  std::string message;         // not Ok: a text for the log, e.g. "forbidden path: /etc/passwd"
};

class LocalFileScope {
 public:
  // Roots that do not exist (yet) are kept and retried on each lookup: the companion and
  // preview folders are created while the program runs.
  explicit LocalFileScope(std::vector<std::filesystem::path> roots);

  // `requested` must be absolute. A path inside a root that does not exist is NotFound; any
  // other refusal (outside, "..", a link leading out, a folder, a device, a NUL) is Forbidden.
  // "/a/bc" is not inside the root "/a/b".
  LocalFileLookup resolve(const std::filesystem::path& requested) const;

  const std::vector<std::filesystem::path>& roots() const { return roots_; }

 private:
  std::vector<std::filesystem::path> roots_;
};

// True when `path` equals `root` or lies below it, comparing whole components (so "/a/bc" is
// not inside "/a/b"). Both must be absolute and normalised; no file-system access.
bool path_is_within(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace mirvane::shell
