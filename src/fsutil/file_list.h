// The two forms in which X11 programs exchange a list of files through the clipboard and drag
// and drop, and the file URIs inside them:
//   text/uri-list                   one URI per line, each line ended by CRLF, "#" comments;
//   x-special/gnome-copied-files    "copy" (or "cut"), then one URI per line, "\n" between lines,
//                                   which GNOME-style file managers paste from.
// Senders bend both: a bare LF ends a line, and a NUL ends an entry too (pcmanfm ends both forms
// with one, as a C string copied with its terminator; some senders put NULs between entries).
// Portable and pure; any thread. The clipboard (desktop/clipboard) writes and reads them, and the
// shell reads a drop's list, below both.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvane::fsutil {

inline constexpr std::string_view kUriListTarget = "text/uri-list";
inline constexpr std::string_view kGnomeCopiedFilesTarget = "x-special/gnome-copied-files";

// "file://" and the absolute path with every byte outside A-Z a-z 0-9 - . _ ~ / percent-encoded
// (upper-case hex). The caller passes an absolute path.
std::string file_uri_from_path(std::string_view absolute_path);

// The path a file URI names: "file://" with an empty host or "localhost", or the short
// "file:/path" form, percent-decoded. nullopt for other schemes, other hosts, a relative path,
// a malformed escape, an encoded NUL, or a raw control byte (0x00-0x1F, 0x7F) anywhere: no URI
// carries one unescaped, so such an entry is garbled, not a name. An escaped one ("%0A") is a
// byte of the file's name, as the URI means.
std::optional<std::string> path_from_file_uri(std::string_view uri);

std::string encode_uri_list(const std::vector<std::string>& uris);
std::string encode_gnome_copied_files(const std::vector<std::string>& uris);

// The local paths of a list, in its order; entries that are not local file URIs are left out.
std::vector<std::string> decode_uri_list(std::string_view data);
// As above; the first line must be "copy" or "cut", else the list is empty.
std::vector<std::string> decode_gnome_copied_files(std::string_view data);

}  // namespace mirvane::fsutil
