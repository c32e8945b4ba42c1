/*
 * Binds WindowPosition and CompanionSize to the shared codec: each function forwards one call, and
 * the tables in fields.h decide keys, aliases and defaults. The write_ and reply_ forms differ
 * only in layout.
 */
#include "records/geometry.h"

#include "records/fields.h"

namespace mirvane::records {

using json::Layout;

Result<WindowPosition> window_position_from_text(std::string_view text) {
  return codec::from_text<WindowPosition>(text);
}
Result<WindowPosition> window_position_from_value(const json::Value& v) {
  return codec::from_value<WindowPosition>(v);
}
std::string write_window_position(const WindowPosition& p) {
  return codec::write(p, Layout::indented);
}
std::string reply_window_position(const WindowPosition& p) {
  return codec::write(p, Layout::compact);
}

Result<CompanionSize> companion_size_from_text(std::string_view text) {
  return codec::from_text<CompanionSize>(text);
}
// Both members are required here too, so `{"width": 300}` fails with "missing field `height`".
Result<CompanionSize> companion_size_from_value(const json::Value& v) {
  return codec::from_value<CompanionSize>(v);
}
std::string write_companion_size(const CompanionSize& s) {
  return codec::write(s, Layout::indented);
}
std::string reply_companion_size(const CompanionSize& s) {
  return codec::write(s, Layout::compact);
}

}  // namespace mirvane::records
