#include "desktop/input/keymap.h"

#include <gtest/gtest.h>

#include "desktop/input/vk.h"

namespace mirvane::desktop::input {
namespace {

constexpr std::uint8_t kShift = kShiftStateShift;
constexpr std::uint8_t kAltGr = kShiftStateCtrl | kShiftStateAlt;
constexpr std::optional<std::uint8_t> kUnreachable = std::nullopt;  // e.g. a Num Lock level

KeymapKey key(std::uint16_t code, std::string name, std::vector<KeymapLevel> levels,
              bool keypad = false) {
  return KeymapKey{code, std::move(name), keypad, std::move(levels)};
}
KeymapKey keypad(std::uint16_t code, std::string name, std::vector<KeymapLevel> levels) {
  return key(code, std::move(name), std::move(levels), true);
}

// Keys as they come, in code order, keypad keys among them with the character at lower levels.
const std::vector<KeymapKey> kKeymap = {
    key(10, "AE01", {{U'&', 0}, {U'1', kShift}}),                     // a French digit key
    key(16, "AE07", {{U'7', 0}, {U'/', kShift}, {U'{', kAltGr}}),     // German
    key(21, "AE12", {{U'=', 0}, {U'+', kShift}}),                     // US
    key(35, "AD12", {{U'+', 0}, {U'*', kShift}, {U'~', kAltGr}}),     // German
    key(60, "AB09", {{U';', 0}, {U'.', kShift}}),                     // French
    keypad(63, "KPMU", {{U'*', 0}, {U'*', kUnreachable}}),
    keypad(82, "KPSU", {{U'-', 0}, {U'-', kUnreachable}}),
    keypad(86, "KPAD", {{U'+', 0}, {U'+', kUnreachable}}),
    keypad(87, "KP1", {{0, 0}, {U'1', kUnreachable}}),
    keypad(91, "KPDL", {{0x7F, 0}, {U'.', kUnreachable}}),
    keypad(106, "KPDV", {{U'/', 0}, {U'/', kUnreachable}}),
    keypad(125, "KPEQ", {{U'=', 0}}),
    key(130, "AD13", {{U'#', 0}, {U'-', kShift}}),
    key(140, "AB10", {{U'!', kUnreachable}, {U'§', kShift}}),
    key(141, "AB11", {{U'§', 0}}),
};

TEST(KeymapLookup, AMainKeyboardKeyWinsOverTheKeypadAtAnyLevel) {
  struct Case {
    char32_t ch;
    std::optional<LayoutKey> key;  // vk is kKeycodeBase + code
  };
  auto at = [](std::uint16_t code, std::uint8_t state) {
    return LayoutKey{static_cast<std::uint16_t>(vk::kKeycodeBase + code), state};
  };
  const Case cases[] = {
      {U'+', at(35, 0)},       // a plain main key before the keypad's plain one...
      {U'*', at(35, kShift)},  // ...and a shifted main key too
      {U'/', at(16, kShift)},
      {U'.', at(60, kShift)},
      {U'1', at(10, kShift)},
      {U'-', at(130, kShift)},
      {U'=', at(21, 0)},
      {U'~', at(35, kAltGr)},
      {U'§', at(141, 0)},       // the lower level wins among main keys
      {U'!', std::nullopt},     // only on a level that cannot be selected
      {U'x', std::nullopt},
      {0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.ch));
    const auto found = key_for_character(kKeymap, c.ch);
    ASSERT_EQ(found.has_value(), c.key.has_value());
    if (found) {
      EXPECT_EQ(found->vk, c.key->vk);
      EXPECT_EQ(found->shift_state, c.key->shift_state);
    }
  }
  // A character only the keypad types is typed there.
  const std::vector<KeymapKey> only_keypad = {key(20, "AE11", {{U'-', 0}}),
                                              keypad(86, "KPAD", {{U'+', 0}})};
  const auto plus = key_for_character(only_keypad, U'+');
  ASSERT_TRUE(plus.has_value());
  EXPECT_EQ(plus->vk, vk::kKeycodeBase + 86);
}

TEST(KeymapLookup, LettersAndDigitsFallBackToTheirUsPlace) {
  const std::pair<char, const char*> places[] = {
      {'q', "AD01"}, {'p', "AD10"}, {'a', "AC01"}, {'L', "AC09"}, {'z', "AB01"},
      {'M', "AB07"}, {'1', "AE01"}, {'9', "AE09"}, {'0', "AE10"},
  };
  for (const auto& [c, name] : places) EXPECT_EQ(us_place_of(c), name) << c;
  for (char c : {'-', ' ', '\0', '@'}) EXPECT_EQ(us_place_of(c), std::nullopt) << c;

  // A Cyrillic layout: no Latin letters anywhere, digits where they always are.
  const std::vector<KeymapKey> ru = {
      key(10, "AE01", {{U'1', 0}, {U'!', kShift}}),
      key(38, "AC01", {{U'ф', 0}, {U'Ф', kShift}}),
      key(52, "AB01", {{U'я', 0}, {U'Я', kShift}}),
      keypad(87, "KP1", {{0, 0}, {U'1', kUnreachable}}),
  };
  // German: the Z key is where the US Y is, and the letter itself decides.
  const std::vector<KeymapKey> de = {
      key(29, "AD06", {{U'z', 0}, {U'Z', kShift}}),
      key(52, "AB01", {{U'y', 0}, {U'Y', kShift}}),
  };
  struct Case {
    const char* layout;
    const std::vector<KeymapKey>& keys;
    char c;
    std::optional<std::uint16_t> code;
  };
  const Case cases[] = {
      {"ru", ru, 'z', 52},  {"ru", ru, 'Z', 52}, {"ru", ru, 'a', 38},
      {"ru", ru, '1', 10},  {"ru", ru, 'q', std::nullopt},  // no key at its place either
      {"de", de, 'z', 29},  {"de", de, 'y', 52},
      {"fr digit", kKeymap, '1', 10},  // the main key, though its digit needs Shift
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + c.c);
    EXPECT_EQ(key_for_code_character(c.keys, c.c), c.code);
  }
}

}  // namespace
}  // namespace mirvane::desktop::input
