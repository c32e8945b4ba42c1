#include "desktop/input/keymap.h"

#include <tuple>
#include <utility>

#include "desktop/input/vk.h"

namespace mirvane::desktop::input {

std::optional<LayoutKey> key_for_character(std::span<const KeymapKey> keys, char32_t ch) {
  if (ch == 0) return std::nullopt;
  const KeymapKey* best = nullptr;
  std::size_t best_level = 0;
  auto rank = [](const KeymapKey& k, std::size_t level) {
    return std::make_tuple(k.keypad, level, k.code);
  };
  for (const KeymapKey& key : keys) {
    for (std::size_t level = 0; level < key.levels.size(); ++level) {
      const KeymapLevel& l = key.levels[level];
      if (l.character != ch || !l.shift_state) continue;
      if (!best || rank(key, level) < rank(*best, best_level)) {
        best = &key;
        best_level = level;
      }
      break;  // a higher level of the same key cannot rank better
    }
  }
  if (!best) return std::nullopt;
  return LayoutKey{static_cast<std::uint16_t>(vk::kKeycodeBase + best->code),
                   *best->levels[best_level].shift_state};
}

std::optional<std::string_view> us_place_of(char c) {
  // The digit row (AE) and the three letter rows below it, each key counted from the left.
  static constexpr std::pair<char, std::string_view> kPlaces[] = {
    {'1', "AE01"}, {'2', "AE02"}, {'3', "AE03"}, {'4', "AE04"}, {'5', "AE05"}, {'6', "AE06"},
    {'7', "AE07"}, {'8', "AE08"}, {'9', "AE09"}, {'0', "AE10"}, {'q', "AD01"}, {'w', "AD02"},
    {'e', "AD03"}, {'r', "AD04"}, {'t', "AD05"}, {'y', "AD06"}, {'u', "AD07"}, {'i', "AD08"},
    {'o', "AD09"}, {'p', "AD10"}, {'a', "AC01"}, {'s', "AC02"}, {'d', "AC03"}, {'f', "AC04"},
    {'g', "AC05"}, {'h', "AC06"}, {'j', "AC07"}, {'k', "AC08"}, {'l', "AC09"}, {'z', "AB01"},
    {'x', "AB02"}, {'c', "AB03"}, {'v', "AB04"}, {'b', "AB05"}, {'n', "AB06"}, {'m', "AB07"},
  };
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& [ch, name] : kPlaces) {
    if (ch == c) return name;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> key_for_code_character(std::span<const KeymapKey> keys, char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (const auto found = key_for_character(keys, static_cast<unsigned char>(c))) {
    return static_cast<std::uint16_t>(found->vk - vk::kKeycodeBase);
  }
  const auto place = us_place_of(c);
  if (!place) return std::nullopt;
  for (const KeymapKey& key : keys) {
    if (key.name == *place) return key.code;
  }
  return std::nullopt;
}

}  // namespace mirvane::desktop::input
