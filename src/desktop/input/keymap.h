// Which key of a keyboard map types a character: the rules of the layout lookup, apart from any
// window system.
//
// Portable and stateless. The platform executor describes its current keymap (the active group
// only) as a list of `KeymapKey`s and asks these functions; x11/ builds that list from XKB. A key
// of the main keyboard always wins over a keypad key, whatever their levels: the character a
// button names is the one the user types on the main keys ("+" is Shift and "=" on a US layout,
// never KP_Add), and an application's accelerator for it is bound to that key.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/input/keys.h"

namespace mirvane::desktop::input {

struct KeymapLevel {
  char32_t character = 0;  // 0: the level types no character
  // The shift state (kShiftState* bits) that selects the level; none when the level needs
  // modifiers we do not press (or a level-3 key the keymap lacks).
  std::optional<std::uint8_t> shift_state;
};

struct KeymapKey {
  std::uint16_t code = 0;  // the platform's key code
  std::string name;        // the key's place on the keyboard (an XKB key name: "AC01", "KPAD")
  bool keypad = false;
  std::vector<KeymapLevel> levels;  // first level first
};

// The key and shift state that type `ch`: a main-keyboard key before a keypad key, then the
// lowest level, then the lowest code. `LayoutKey::vk` is vk::kKeycodeBase + the key's code.
// nullopt when no level that can be selected types it.
std::optional<LayoutKey> key_for_character(std::span<const KeymapKey> keys, char32_t ch);

// The place of an ASCII letter or digit on a US keyboard, as an XKB key name ('a' and 'A' are
// "AC01", '1' is "AE01"); nullopt for any other character.
std::optional<std::string_view> us_place_of(char c);

// The key a letter's or digit's code is pressed with, shift state aside (its case is the
// user's own Shift): the key that types the (lower-case) character, as key_for_character picks
// it, else the key at its US place: a layout without Latin letters keeps them where they were,
// and what that key sends is what a user of the layout sends with it. nullopt when neither exists.
std::optional<std::uint16_t> key_for_code_character(std::span<const KeymapKey> keys, char c);

}  // namespace mirvane::desktop::input
