// The settings document `AppConfig`: the whole user configuration, decided by the front end and
// carried whole between the views and the disk (config.json, exported settings files). 38 fields
// are read; 36 are written: `lock_position` and `companionCharacter` are legacy fields read and
// held in memory only, so a record read and written back loses them.
//
// Readers return the record or one error text and never a partly read record: the text reader's
// text ends with " at line L column C", the value reader's has no position. Writers cannot fail.
// Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/value.h"
#include "records/button_config.h"
#include "records/geometry.h"
#include "records/shortcut.h"

namespace mirvane::records {

// The settings file's name in the application-data folder.
inline constexpr const char* kSettingsFile = "config.json";

// Member defaults are those of a read whose keys are all absent (showNames and checkUpdates
// true, companionCharacters ["__default__"]); the record for a missing config.json is
// empty_app_config(), which differs.
struct AppConfig {
  std::uint32_t version = 0;
  std::string theme;
  std::string language;
  WindowPosition position;
  bool isFirstRun = false;
  bool configured = false;
  std::vector<ButtonConfig> buttons;
  double opacity = 0.0;
  double size = 0.0;
  bool showNames = true;
  std::string textSize;
  bool lock_position = false;  // read only
  std::string orderMode;
  bool companionVisible = false;
  WindowPosition companionPosition;
  CompanionSize companionSize;
  WindowPosition configuratorPosition;
  bool companionFlipped = false;
  std::string companionCharacter;  // read only: the legacy single character
  std::vector<std::string> companionCharacters{"__default__"};
  bool autoStart = false;
  bool checkUpdates = true;
  bool sliderCalibrated = false;
  std::uint32_t lastVolume = 0;
  bool notepadVisible = false;
  WindowPosition notepadPosition;
  std::vector<ShortcutFolder> shortcutFolders;
  std::vector<Shortcut> shortcuts;
  std::string cajonView;
  std::string cajonFabCorner;
  std::string cajonLastFolder;
  bool paletteVisible = false;
  WindowPosition palettePosition;
  bool recolectorVisible = false;
  WindowPosition recolectorPosition;
  bool orletVisible = false;
  WindowPosition orletPosition;
  std::string paletteHuntKey;

  friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

// A new list holding the one text "__default__" (the built-in companion character).
std::vector<std::string> default_companion_characters();

// The record answered when config.json does not exist: every number 0, every text empty, every
// flag false (showNames and checkUpdates too), every list empty (companionCharacters too), every
// position (0, 0) without scale factor, companionSize 0 by 0. The front end takes it as a first
// run; it is built here, never read from text.
AppConfig empty_app_config();

// config.json or an exported settings file: one JSON value (object or array form) with only
// whitespace around it.
Result<AppConfig> app_config_from_text(std::string_view text);
// The parsed command argument `config`.
Result<AppConfig> app_config_from_value(const json::Value& v);
// Indented text for config.json and exported settings files; no line break after the last '}'.
std::string write_app_config(const AppConfig& c);
// Compact text, the reply of load_config and import_config.
std::string reply_app_config(const AppConfig& c);

// The argument `config` of `command` (save_config, export_config) from the call's parsed
// arguments. On failure the whole rejection text: "invalid args `config` for command `" +
// command + "`: " + cause, where cause is app_config_from_value's text, "invalid type: null,
// expected struct AppConfig" for null, or "command <command> missing required key config" when
// the key is absent (also when `args` is not an object).
Result<AppConfig> read_config_arg(const json::Value& args, std::string_view command);

}  // namespace mirvane::records
