// Window geometry kept in the settings: where a window stands (`WindowPosition`, with its
// monitor's scale factor when the view recorded one) and the companion window's size
// (`CompanionSize`). x/y are logical pixels of the outer top-left corner; (0, 0) means no
// position is saved. Both travel only inside `AppConfig` and `ButtonConfig`.
//
// Readers return the record or one error text (the text reader's with " at line L column C",
// the value reader's without); writers cannot fail. Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"

namespace mirvane::records {

struct WindowPosition {
  double x = 0.0;
  double y = 0.0;
  std::optional<double> scaleFactor;  // none: written as null

  friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

struct CompanionSize {
  double width = 0.0;
  double height = 0.0;

  friend bool operator==(const CompanionSize&, const CompanionSize&) = default;
};

Result<WindowPosition> window_position_from_text(std::string_view text);
Result<WindowPosition> window_position_from_value(const json::Value& v);
std::string write_window_position(const WindowPosition& p);  // indented
std::string reply_window_position(const WindowPosition& p);  // compact

Result<CompanionSize> companion_size_from_text(std::string_view text);
Result<CompanionSize> companion_size_from_value(const json::Value& v);
std::string write_companion_size(const CompanionSize& s);
std::string reply_companion_size(const CompanionSize& s);

}  // namespace mirvane::records
