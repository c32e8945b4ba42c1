/*
 * Turns key names into the strokes to press. chord_presses lower-cases the names, settles once
 * whether the chord holds a letter, then parses, filters and checks the keys in order; one key
 * that cannot be pressed empties the whole result. Nothing is kept between calls.
 */
#include "desktop/input/chord.h"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "desktop/input/vk.h"

namespace mirvane::desktop::input {

std::string lower_case(std::string_view utf8) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

bool chord_has_letter(std::span<const std::string> lowered_keys) {
  for (const std::string& key : lowered_keys) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(key.data(), static_cast<std::int32_t>(key.size())));
    // Counts code points, not bytes: "f5" is skipped, while "ñ", two bytes in UTF-8, goes on to
    // the test.
    if (text.countChar32() != 1) continue;
    const UChar32 cp = text.char32At(0);
    if (cp < 0x80) {
      if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) return true;
    } else if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) {
      return true;
    }
  }
  return false;
}

bool can_press(const ParsedKey& key, KeyboardLayout& layout) {
  for (std::uint16_t m : key.modifiers) {
    if (!layout.has_key(m)) return false;
  }
  return layout.has_key(key.vk);
}

ChordPresses chord_presses(std::span<const std::string> keys, KeyboardLayout& layout) {
  std::vector<std::string> lowered;
  lowered.reserve(keys.size());
  for (const std::string& k : keys) lowered.push_back(lower_case(k));
  // Settled before the loop because Caps Lock may precede the letter, as in "capslock", "a".
  const bool has_letter = chord_has_letter(lowered);

  ChordPresses out;
  auto refuse = [&out](const std::string& key) {
    out.presses.clear();
    out.unpressable = key;
    return out;
  };
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    auto key = parse_key_name(lowered[i], layout);
    if (!key) {
      // A character is no unknown name: the layout refused it. Lower-casing can make two code
      // points of one ("İ"), so the key as given counts too.
      if (is_one_character(lowered[i]) || is_one_character(keys[i])) return refuse(keys[i]);
      continue;
    }
    // Skipped ahead of can_press, so a keyboard lacking Num Lock does not refuse the chord.
    if (key->vk == vk::kNumlock || key->vk == vk::kScroll) continue;
    if (key->vk == vk::kCapital) {
      if (!has_letter) continue;
      // Swapped before can_press, so the keyboard needs a Shift key here, not Caps Lock.
      key = ParsedKey{vk::kShift, {}};
    }
    if (!can_press(*key, layout)) return refuse(keys[i]);
    append_presses(*key, out.presses);
  }
  return out;
}

}  // namespace mirvane::desktop::input
