/*
 * Turns absolute paths into file URIs and back, and packs URIs into the two clipboard list forms.
 * Decoding runs in three steps: lines_of cuts the bytes into views, append_paths skips blanks and
 * comments, and path_from_file_uri accepts or refuses what is left. A refused entry is dropped
 * while the rest of the list stays. The encoders copy their URIs as given, so a path goes through
 * file_uri_from_path first.
 */
#include "fsutil/file_list.h"

#include <span>

namespace mirvane::fsutil {
namespace {

// "/" counts as unreserved so that separators survive. Explicit ranges keep the answer independent
// of the locale, and bytes from 0x80 up are escaped.
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only `text` is folded to lower case, so `prefix` must be given in lower case. The folding is
// ASCII only.
bool iequals_prefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Takes an unsigned char because a UTF-8 byte in a signed char would be negative and pass for a
// control byte.
bool control_byte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Splits at every "\n" (a "\r" before it dropped: senders differ in which line end they use)
// and at every NUL, which ends an entry as a line end does: a list that ends with one would
// otherwise keep it in its last path.
std::vector<std::string_view> lines_of(std::string_view data) {
  // The views point into `data` and last no longer than its buffer.
  std::vector<std::string_view> lines;
  while (!data.empty()) {
    // The explicit length 2 keeps the NUL in the set; read as a C string, the literal would stop
    // after "\n".
    const std::size_t end = data.find_first_of(std::string_view("\n\0", 2));
    std::string_view line = data.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    // Input that ends with a separator leaves nothing here, so "a\n" gives one line, not a second
    // empty one.
    data.remove_prefix(end + 1);
  }
  return lines;
}

void append_paths(std::span<const std::string_view> lines, std::vector<std::string>& paths) {
  for (std::string_view line : lines) {
    if (line.empty() || line.front() == '#') continue;
    if (auto path = path_from_file_uri(line)) paths.push_back(std::move(*path));
  }
}

}  // namespace

std::string file_uri_from_path(std::string_view absolute_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  uri.reserve(uri.size() + absolute_path.size());
  for (const char ch : absolute_path) {
    // Unsigned, so that the shift below gives an index of 0 to 15: byte 0xC3 becomes kHex[12] and
    // kHex[3], "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri;
}

std::optional<std::string> path_from_file_uri(std::string_view uri) {
  // Checked before decoding, so a raw line feed is refused while "%0A" passes.
  for (const char c : uri) {
    if (control_byte(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (!iequals_prefix(uri, "file:")) return std::nullopt;
  std::string_view rest = uri.substr(5);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    // The size test turns the prefix match into a whole match: "localhostx" has 10 characters and
    // is refused.
    const bool local = host.empty() || (host.size() == 9 && iequals_prefix(host, "localhost"));
    if (!local) return std::nullopt;
    // The slash itself stays, as the start of the absolute path.
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  std::string path;
  path.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // Both digits must lie inside `rest`: in "/a%2" the "%" is at 2 and the size is 4, so 2 + 2 >=
    // 4 refuses it.
    if (i + 2 >= rest.size()) return std::nullopt;
    const int hi = hex_value(rest[i + 1]);
    const int lo = hex_value(rest[i + 2]);
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    // "%2F" gives 2 * 16 + 15 = 47, a "/". The loop's own step then passes the last character of
    // the escape.
    path += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return path;
}

std::string encode_uri_list(const std::vector<std::string>& uris) {
  std::string data;
  for (const auto& uri : uris) {
    data += uri;
    data += "\r\n";
  }
  return data;
}

// The line feed goes before each URI, so the text ends without one; an empty list gives "copy"
// alone.
std::string encode_gnome_copied_files(const std::vector<std::string>& uris) {
  std::string data = "copy";
  for (const auto& uri : uris) {
    data += '\n';
    data += uri;
  }
  return data;
}

std::vector<std::string> decode_uri_list(std::string_view data) {
  std::vector<std::string> paths;
  const auto lines = lines_of(data);
  append_paths(lines, paths);
  return paths;
}

std::vector<std::string> decode_gnome_copied_files(std::string_view data) {
  std::vector<std::string> paths;
  const auto lines = lines_of(data);
  // The empty test must come first, as front() needs an element. The verb is compared exactly,
  // case included.
  if (lines.empty() || (lines.front() != "copy" && lines.front() != "cut")) return paths;
  append_paths(std::span(lines).subspan(1), paths);
  return paths;
}

}  // namespace mirvane::fsutil
