#include "desktop/input/chord.h"

#include <gtest/gtest.h>

#include "desktop/input/input_fakes.h"

namespace mirvane::desktop::input {
namespace {

std::string describe(const std::vector<KeyStroke>& presses) {
  std::string out;
  for (const KeyStroke& p : presses) {
    if (!out.empty()) out += ' ';
    out += testing::hex(p.vk);
    if (p.typed_modifier) out += 't';
  }
  return out;
}

TEST(LowerCase, IsFullUnicodeAndLocaleIndependent) {
  EXPECT_EQ(lower_case("CTRL"), "ctrl");
  EXPECT_EQ(lower_case("\xc3\x91"), "\xc3\xb1");           // Ñ -> ñ
  EXPECT_EQ(lower_case("I"), "i");                          // not a dotless i
  EXPECT_EQ(lower_case("\xc4\xb0"), "i\xcc\x87");           // İ -> i + combining dot
  EXPECT_EQ(lower_case("\xce\xa3"), "\xcf\x83");            // lone Σ -> σ
}

TEST(Chord, BuildsThePressListByTheChordRules) {
  testing::FakeLayout layout;
  layout.keys[u'!'] = {0x31, kShiftStateShift};
  layout.keys[u'@'] = {0x51, kShiftStateCtrl | kShiftStateAlt};
  layout.keys[u'\u00f1'] = {0xC0, 0};
  layout.keys[u'\u00e9'] = {0x132, 0};
  struct Case {
    std::vector<std::string> keys;
    const char* presses;
  };
  const Case cases[] = {
      {{"ctrl", "shift", "z"}, "A2 A0 5A"},
      {{"Ctrl", "SHIFT", "Z"}, "A2 A0 5A"},
      {{"capslock", "a"}, "10 41"},
      {{"a", "capslock"}, "41 10"},          // Shift takes Caps Lock's own place
      {{"capslock", "\xc3\x91"}, "10 C0"},    // Ñ lowers to ñ: alphabetic, so it counts
      {{"capslock", "\xc3\x89"}, "10 132"},   // É likewise
      {{"capslock", "f5"}, "74"},
      {{"capslock", "7"}, "37"},              // digits are not letters
      {{"capslock", "!"}, "10t 31"},          // nor are symbols; '!' keeps its own Shift
      {{"capslock", "ab"}, ""},
      {{"numlock", "a"}, "41"},
      {{"scrolllock", "f1"}, "70"},
      {{"numlock", "scrolllock"}, ""},
      {{"ctrl", "arrowup"}, "A2"},
      {{"shift", "shift"}, "A0 A0"},          // duplicates stay
      {{"ctrl", "@"}, "A2 A2t A4t 51"},
      {{"ctrl", "ab"}, "A2"},                 // not a name, not one character: dropped
      {{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    const ChordPresses chord = chord_presses(c.keys, layout);
    EXPECT_EQ(describe(chord.presses), c.presses);
    EXPECT_EQ(chord.unpressable, std::nullopt);
  }
}

TEST(Chord, ACharacterTheLayoutDoesNotTypeRefusesTheWholeChord) {
  testing::FakeLayout layout;  // types "!" only: no "[", no "`", no Cyrillic
  layout.keys[u'!'] = {0x31, kShiftStateShift};
  struct Case {
    std::vector<std::string> keys;
    const char* unpressable;  // as given
  };
  const Case cases[] = {
      {{"ctrl", "["}, "["},
      {{"ctrl", "]"}, "]"},
      {{"alt", "`"}, "`"},                                     // a bare Alt would open a menu
      {{"ctrl", "shift", "\xd0\x96"}, "\xd0\x96"},              // Ж, lowered to ж first
      {{"capslock", "\xd0\xb6"}, "\xd0\xb6"},                   // ж: a letter, but no key
      {{"ctrl", "\xf0\x9f\x98\x80"}, "\xf0\x9f\x98\x80"},      // beyond the BMP
      {{"ctrl", "\xc4\xb0"}, "\xc4\xb0"},                       // İ lowers to two code points
      {{"ctrl", "arrowup", "[", "]"}, "["},                    // unknown names still drop
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    const ChordPresses chord = chord_presses(c.keys, layout);
    EXPECT_EQ(chord.unpressable, std::optional<std::string>(c.unpressable));
    EXPECT_TRUE(chord.presses.empty());
  }
}

}  // namespace
}  // namespace mirvane::desktop::input
