/*
 * Turns the path of a URL into file-system bytes, and decides whether the file at a path may be
 * served. The decoder does not judge where a path leads; the lookup does, first by the text of the
 * path, then by running realpath on the roots and on the request and comparing the results
 * component by component. A successful lookup carries the resolved path, the one that was
 * compared, so the caller should open that and not the path it asked with. No result is kept
 * between lookups.
 */
#include "shell/portable/local_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>

namespace mirvane::shell {
namespace {

namespace fs = std::filesystem;

// Gives -1 for anything but a hex digit, so that the decoder can tell "%zz" from "%00".
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// realpath(3); empty with `err` set on failure.
fs::path real_path(const fs::path& p, int& err) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf) == nullptr) {
    err = errno;
    return {};
  }
  err = 0;
  return fs::path(buf);
}

LocalFileLookup refusal(LocalFileStatus status, const fs::path& requested) {
  LocalFileLookup out;
  out.status = status;
  out.message = (status == LocalFileStatus::NotFound ? "file not found: " : "forbidden path: ") +
                requested.string();
  return out;
}

}  // namespace

Result<std::string> decode_url_path(std::string_view encoded) {
  std::string out;
  out.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    char c = encoded[i];
    if (c == '%') {
      // Both digits must be there: in "/a/%4" the sign is at index 3, and 3 + 2 reaches the size
      // 5, so it is refused before a read past the end.
      if (i + 2 >= encoded.size()) return make_error("invalid path encoding");
      const int hi = hex_value(encoded[i + 1]);
      const int lo = hex_value(encoded[i + 2]);
      if (hi < 0 || lo < 0) return make_error("invalid path encoding");
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Tested after decoding, so that one check catches both a raw NUL and "%00".
    if (c == '\0') return make_error("invalid path encoding");
    out += c;
  }
  return out;
}

bool path_is_within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    // A trailing separator shows up as an empty last component of the root.
    if (r->empty() && std::next(r) == root.end()) return true;
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

LocalFileScope::LocalFileScope(std::vector<fs::path> roots) : roots_(std::move(roots)) {}

LocalFileLookup LocalFileScope::resolve(const fs::path& requested) const {
  const std::string& raw = requested.native();
  // c_str() ends at the first NUL for realpath, which would then look up a shorter path than the
  // one asked for.
  if (raw.empty() || raw.find('\0') != std::string::npos || !requested.is_absolute()) {
    return refusal(LocalFileStatus::Forbidden, requested);
  }
  for (const auto& part : requested) {
    if (part == "..") return refusal(LocalFileStatus::Forbidden, requested);
  }

  // Roots are resolved on every lookup: some are created while the program runs.
  std::vector<fs::path> real_roots;
  for (const auto& root : roots_) {
    int err = 0;
    auto real = real_path(root, err);
    // An empty path has no components and would count as holding every path, so a root that does
    // not resolve must be left out.
    if (!real.empty()) real_roots.push_back(std::move(real));
  }

  int err = 0;
  const fs::path real = real_path(requested, err);
  if (real.empty()) {
    // Only a missing file inside a root is "not found"; outside, existence is not revealed.
    const bool inside = std::any_of(real_roots.begin(), real_roots.end(), [&](const fs::path& r) {
      return path_is_within(requested.lexically_normal(), r);
    });
    // ENOTDIR is a path that goes on below a plain file, such as "/res/index.html/x".
    const bool missing = err == ENOENT || err == ENOTDIR;
    return refusal(inside && missing ? LocalFileStatus::NotFound : LocalFileStatus::Forbidden,
                   requested);
  }

  const bool inside = std::any_of(real_roots.begin(), real_roots.end(),
                                  [&](const fs::path& r) { return path_is_within(real, r); });
  if (!inside) return refusal(LocalFileStatus::Forbidden, requested);

  struct stat st {};
  if (::stat(real.c_str(), &st) != 0) return refusal(LocalFileStatus::NotFound, requested);
  if (!S_ISREG(st.st_mode)) return refusal(LocalFileStatus::Forbidden, requested);

  LocalFileLookup out;
  out.status = LocalFileStatus::Ok;
  out.path = real;
  out.size = static_cast<std::uintmax_t>(st.st_size);
  return out;
}

}  // namespace mirvane::shell
