/*
 * Binds the generic codec templates to ButtonConfig: the readers return a whole record or an error
 * text, and the two writers differ only in layout.
 */
#include "records/button_config.h"

#include "records/fields.h"

namespace mirvane::records {

Result<ButtonConfig> button_config_from_text(std::string_view text) {
  return codec::from_text<ButtonConfig>(text);
}
Result<ButtonConfig> button_config_from_value(const json::Value& v) {
  return codec::from_value<ButtonConfig>(v);
}
std::string write_button_config(const ButtonConfig& b) {
  return codec::write(b, json::Layout::indented);
}
std::string reply_button_config(const ButtonConfig& b) {
  return codec::write(b, json::Layout::compact);
}

}  // namespace mirvane::records
