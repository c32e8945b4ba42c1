/*
 * Binds the two drawer records to the shared codec, one set of four functions for each. The write_
 * functions give indented JSON and the reply_ functions compact JSON from the same member list, so
 * a change to that list reaches both layouts and both readers.
 */
#include "records/shortcut.h"

#include "records/fields.h"

namespace mirvane::records {

Result<Shortcut> shortcut_from_text(std::string_view text) {
  return codec::from_text<Shortcut>(text);
}
Result<Shortcut> shortcut_from_value(const json::Value& v) {
  return codec::from_value<Shortcut>(v);
}
std::string write_shortcut(const Shortcut& s) { return codec::write(s, json::Layout::indented); }
std::string reply_shortcut(const Shortcut& s) { return codec::write(s, json::Layout::compact); }

Result<ShortcutFolder> shortcut_folder_from_text(std::string_view text) {
  return codec::from_text<ShortcutFolder>(text);
}
Result<ShortcutFolder> shortcut_folder_from_value(const json::Value& v) {
  return codec::from_value<ShortcutFolder>(v);
}
std::string write_shortcut_folder(const ShortcutFolder& f) {
  return codec::write(f, json::Layout::indented);
}
std::string reply_shortcut_folder(const ShortcutFolder& f) {
  return codec::write(f, json::Layout::compact);
}

}  // namespace mirvane::records
