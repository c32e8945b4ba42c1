// Turning the dock's key names into one press list: a single key, or a chord.
//
// Portable; runs on the caller's thread. Lower-casing is ICU's full Unicode mapping with the
// root locale, so the result does not depend on the user's language (a Turkish locale must not
// turn "I" into a dotless i).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/input/keys.h"

namespace mirvane::desktop::input {

// Full Unicode lower-casing of UTF-8 text (may change the length: "İ" becomes two code points).
std::string lower_case(std::string_view utf8);

// True when one of the (already lower-cased) keys is exactly one alphabetic character: an ASCII
// letter, or a non-ASCII character with the Unicode property Alphabetic.
bool chord_has_letter(std::span<const std::string> lowered_keys);

struct ChordPresses {
  std::vector<KeyStroke> presses;
  // The first key, as given, that the keyboard cannot press: a name the vocabulary knows whose
  // key (or one of its modifiers) the keyboard lacks (KeyboardLayout::has_key), or a single
  // character that no key of the current layout types ("[" under a Russian group, a "`" that is
  // only a dead key). The chord must then not be sent at all: its other keys alone would be
  // another shortcut (Ctrl alone, or a bare Alt tap that opens a menu bar).
  std::optional<std::string> unpressable;
};

// The press list of a chord, keys in order, each key's modifiers before it. Names outside the
// vocabulary that are not one character ("arrowup") are dropped, so are Num Lock and Scroll
// Lock (toggling them would change what later keys type); Caps Lock stands for Shift at its
// place when the chord has a letter (the user means an upper-case letter, not a toggled lock) and
// is dropped otherwise. Duplicates stay. `presses` is empty when nothing usable is left, and
// always empty when `unpressable` is set.
ChordPresses chord_presses(std::span<const std::string> keys, KeyboardLayout& layout);

// Whether the keyboard has a key for every press of `key`.
bool can_press(const ParsedKey& key, KeyboardLayout& layout);

}  // namespace mirvane::desktop::input
