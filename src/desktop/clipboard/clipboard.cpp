/*
 * Converts between lists of paths and clipboard offers, leaving the clipboard access itself to the
 * port. Copying filters the paths, turns them into absolute file URIs and hands both encodings to
 * the port in one write. Reading takes whichever encoding the port finds first, decodes it and
 * examines each path on disk. Port errors go back to the caller unchanged.
 */
#include "desktop/clipboard/clipboard.h"

#include <filesystem>
#include <system_error>

#include "fsutil/file_list.h"
#include "fsutil/fsutil.h"

namespace mirvane::desktop::clipboard {

namespace fs = std::filesystem;
using fsutil::decode_gnome_copied_files;
using fsutil::decode_uri_list;
using fsutil::encode_gnome_copied_files;
using fsutil::encode_uri_list;
using fsutil::file_uri_from_path;
using fsutil::kGnomeCopiedFilesTarget;
using fsutil::kUriListTarget;

Result<std::vector<records::ClipboardFileEntry>> clipboard_file_paths(ClipboardPort& port) {
  static constexpr std::string_view kTargets[] = {kUriListTarget, kGnomeCopiedFilesTarget};
  auto offer = port.read_first(kTargets);
  if (!offer) return make_error(offer.error());
  std::vector<records::ClipboardFileEntry> entries;
  if (!*offer) return entries;
  const auto& [target, bytes] = **offer;
  // The target the port returned picks the decoder, because the forms differ: the GNOME form opens
  // with a verb line such as "copy", the URI list has none.
  const std::vector<std::string> paths =
      target == kUriListTarget ? decode_uri_list(bytes) : decode_gnome_copied_files(bytes);
  for (const auto& path : paths) {
    if (!fsutil::is_valid_utf8(path)) continue;
    std::error_code ec;
    const bool is_dir = fs::is_directory(fs::path(path), ec);
    // A path that no longer exists still gets an entry, with isDir false.
    entries.push_back({path, is_dir && !ec});
  }
  return entries;
}

Result<void> copy_text_to_clipboard(ClipboardPort& port, std::string text) {
  return port.write_text(std::move(text));
}

Result<void> copy_files_to_clipboard(ClipboardPort& port, std::span<const std::string> paths) {
  std::vector<std::string> uris;
  for (const auto& text : paths) {
    const fs::path path(text);
    std::error_code ec;
    // The error_code overloads do not throw, so a path that cannot be examined is skipped and the
    // others are still copied.
    if (text.empty() || !fs::exists(path, ec) || ec) continue;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) continue;
    uris.push_back(file_uri_from_path(absolute.native()));
  }
  if (uris.empty()) return make_error(std::string(kNoFilesText));
  std::vector<ClipboardOffer> offers;
  offers.push_back({std::string(kUriListTarget), encode_uri_list(uris)});
  offers.push_back({std::string(kGnomeCopiedFilesTarget), encode_gnome_copied_files(uris)});
  return port.write_offers(std::move(offers));
}

}  // namespace mirvane::desktop::clipboard
