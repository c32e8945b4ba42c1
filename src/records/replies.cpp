/*
 * Turns each reply and event record into compact JSON through the shared codec, whose member lists
 * come in with records/fields.h, so these functions hold no key names of their own. The colour
 * helper stands apart: it makes the text a capture payload carries.
 */
#include "records/replies.h"

#include "records/fields.h"

namespace mirvane::records {

using json::Layout;

std::string reply_media_info(const MediaInfo& m) { return codec::write(m, Layout::compact); }
std::string reply_companion_import_result(const CompanionImportResult& r) {
  return codec::write(r, Layout::compact);
}
std::string reply_clipboard_file_entry(const ClipboardFileEntry& e) {
  return codec::write(e, Layout::compact);
}
std::string reply_clipboard_file_entries(const std::vector<ClipboardFileEntry>& entries) {
  return codec::write(entries, Layout::compact);
}
std::string reply_lupa_capture_payload(const LupaCapturePayload& p) {
  return codec::write(p, Layout::compact);
}
std::string reply_lupa_state_payload(const LupaStatePayload& p) {
  return codec::write(p, Layout::compact);
}

std::string lupa_hex(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s = "#";
  for (std::uint8_t c : {red, green, blue}) {
    // The high four bits give the first digit and the low four the second, so both indexes stay
    // within 0 to 15: 171 is 10 and 11, giving "AB".
    s += kHex[c >> 4];
    s += kHex[c & 0xF];
  }
  return s;
}

}  // namespace mirvane::records
