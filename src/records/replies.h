// Records the back end writes and never reads: command replies (`MediaInfo` for get_media_info,
// `CompanionImportResult` for import_companion_character, a list of `ClipboardFileEntry` for
// clipboard_file_paths) and the magnifier's event payloads (`LupaCapturePayload` with
// "lupa-capture", `LupaStatePayload` with "lupa-state"). Each writer returns the compact JSON
// text and cannot fail. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mirvane::records {

struct MediaInfo {
  std::string title;
  std::string artist;
  std::string thumbnail;  // a data URL, or empty when there is no readable picture
};

struct CompanionImportResult {
  std::vector<std::string> names;  // stored file names, in the dialog's order
  std::uint64_t skipped = 0;       // chosen files not imported
};

struct ClipboardFileEntry {
  std::string path;
  bool isDir = false;
};

struct LupaCapturePayload {
  std::string hex;  // "#" and six upper-case hexadecimal digits
};

struct LupaStatePayload {
  bool on = false;
};

std::string reply_media_info(const MediaInfo& m);
std::string reply_companion_import_result(const CompanionImportResult& r);
std::string reply_clipboard_file_entry(const ClipboardFileEntry& e);
// The reply of clipboard_file_paths: an array of entries in list order, [] when empty.
std::string reply_clipboard_file_entries(const std::vector<ClipboardFileEntry>& entries);
std::string reply_lupa_capture_payload(const LupaCapturePayload& p);
std::string reply_lupa_state_payload(const LupaStatePayload& p);

// "#" and the six upper-case hex digits of a pixel (#FF8000; a channel of 10 gives 0A).
std::string lupa_hex(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

}  // namespace mirvane::records
