/*
 * Binds the generic codec to AppConfig: readers from text, value or command argument, writers in
 * indented or compact layout, plus the record used when no settings file exists.
 */
#include "records/app_config.h"

#include "records/fields.h"

namespace mirvane::records {

std::vector<std::string> default_companion_characters() { return {"__default__"}; }

AppConfig empty_app_config() {
  AppConfig c;
  // Only these three differ from the members' zero values: the reading defaults.
  c.showNames = false;
  c.checkUpdates = false;
  // Drops the "__default__" entry that the member default puts there.
  c.companionCharacters.clear();
  return c;
}

Result<AppConfig> app_config_from_text(std::string_view text) {
  return codec::from_text<AppConfig>(text);
}
Result<AppConfig> app_config_from_value(const json::Value& v) {
  return codec::from_value<AppConfig>(v);
}
std::string write_app_config(const AppConfig& c) {
  return codec::write(c, json::Layout::indented);
}
std::string reply_app_config(const AppConfig& c) { return codec::write(c, json::Layout::compact); }

Result<AppConfig> read_config_arg(const json::Value& args, std::string_view command) {
  // The value reader is passed along, so the argument follows the same rules.
  return codec::read_arg<AppConfig>(args, "config", command, &app_config_from_value);
}

}  // namespace mirvane::records
