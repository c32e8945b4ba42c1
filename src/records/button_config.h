// One dock button (`ButtonConfig`), an element of `AppConfig::buttons`. The back end keeps a
// button exactly as received: it checks only the JSON type of each field and gives the values no
// meaning (the front end owns the vocabulary of `type` and `action`).
//
// Readers return the record or one error text (text reader: with the position); writers cannot
// fail. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"
#include "records/geometry.h"

namespace mirvane::records {

struct ButtonConfig {
  std::uint32_t id = 0;
  std::string type;
  std::string action;
  std::string label;
  std::string emoji;
  std::string color;
  std::string innerText;
  bool isSlider = false;
  bool isPlayer = false;
  WindowPosition offset;

  friend bool operator==(const ButtonConfig&, const ButtonConfig&) = default;
};

Result<ButtonConfig> button_config_from_text(std::string_view text);
Result<ButtonConfig> button_config_from_value(const json::Value& v);
std::string write_button_config(const ButtonConfig& b);  // indented
std::string reply_button_config(const ButtonConfig& b);  // compact

}  // namespace mirvane::records
