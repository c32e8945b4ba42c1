/*
 * Checks the key lookup and the input senders against recording fakes. Names go through
 * parse_key_name with a FakeLayout whose `keys` map plays the keyboard, while the senders and the
 * two command bodies write to a FakeSink that logs into a Journal. The journal gets one string per
 * batch, so comparing whole journals pins the batching, the order and the flags at once. Layouts,
 * sinks and journals are local to a test or to one loop pass, so no state carries over.
 */
#include "desktop/input/keys.h"

#include <gtest/gtest.h>

#include "desktop/input/input_fakes.h"
#include "desktop/input/vk.h"

namespace mirvane::desktop::input {
namespace {

using testing::FakeLayout;
using testing::FakeSink;
using testing::Journal;

// Expected codes are literals rather than vk:: constants, so a changed constant in vk.h fails
// here. The name "shift" gives the left key 0xA0, not the generic 0x10 that typed characters
// press, and "A" gives the same bare 0x41 as "a".
TEST(KeyNames, VocabularyNamesGiveTheirCodesWithoutModifiers) {
  struct Case {
    const char* name;
    std::uint16_t vk;
  };
  const Case cases[] = {
      {"f1", 0x70},        {"f12", 0x7B},          {"f24", 0x87},
      {"num0", 0x60},      {"num7", 0x67},         {"numpad7", 0x67},
      {"numpad9", 0x69},   {"numadd", 0x6B},       {"numpadadd", 0x6B},
      {"numsubtract", 0x6D}, {"numpadsubtract", 0x6D}, {"nummultiply", 0x6A},
      {"numpadmultiply", 0x6A}, {"numdivide", 0x6F}, {"numpaddivide", 0x6F},
      {"numdecimal", 0x6E}, {"numpaddecimal", 0x6E},
      {"up", 0x26},        {"down", 0x28},         {"left", 0x25},
      {"right", 0x27},     {"home", 0x24},         {"end", 0x23},
      {"pageup", 0x21},    {"pagedown", 0x22},     {"insert", 0x2D},
      {"delete", 0x2E},    {"del", 0x2E},          {"backspace", 0x08},
      {"tab", 0x09},       {"enter", 0x0D},        {"return", 0x0D},
      {"escape", 0x1B},    {"esc", 0x1B},          {"space", 0x20},
      {"pause", 0x13},     {"prtsc", 0x2C},        {"printscreen", 0x2C},
      {"capslock", 0x14},  {"numlock", 0x90},      {"scrolllock", 0x91},
      {"shift", 0xA0},     {"lshift", 0xA0},       {"rshift", 0xA1},
      {"ctrl", 0xA2},      {"control", 0xA2},      {"lctrl", 0xA2},
      {"rctrl", 0xA3},     {"alt", 0xA4},          {"lalt", 0xA4},
      {"ralt", 0xA5},      {"win", 0x5B},          {"lwin", 0x5B},
      {"meta", 0x5B},      {"rwin", 0x5C},         {"menu", 0x5D},
      {"apps", 0x5D},
      // single characters that never consult the layout
      {"a", 0x41},         {"z", 0x5A},            {"A", 0x41},
      {"0", 0x30},         {"7", 0x37},
  };
  FakeLayout layout;  // empty: none of these may reach it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto key = parse_key_name(c.name, layout);
    // ASSERT leaves the whole test at the first missing name, because the lines below dereference
    // the optional.
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->vk, c.vk);
    EXPECT_TRUE(key->modifiers.empty());
  }
}

TEST(KeyNames, RefusesWhatIsNeitherANameNorOneKnownCharacter) {
  FakeLayout layout;
  layout.keys[u'!'] = {0x31, kShiftStateShift};
  // "f25" and "num10" lie one past their ranges, "Up" and "F1" show that matching is
  // case-sensitive, and "?" fails although the layout does hold another character.
  for (const char* name : {"", "arrowup", "contextmenu", "ab", "f25", "num10", "Up", "F1",
                           "\xc3", "\xff", "\xc3\xb1x", "?", "\xf0\x9f\x98\x80" /* U+1F600 */}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(parse_key_name(name, layout).has_value());
  }
}

TEST(KeyNames, OneCharacterIsOneWellFormedUtf8Sequence) {
  // The four-byte character counts here although parse_key_name refuses it: only the encoding is
  // judged, not whether a key can type it.
  for (const char* name : {"a", "[", "`", "\xc3\xb1", "\xe3\x82\xa6", "\xf0\x9f\x98\x80"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(is_one_character(name));
  }
  // The last entry is "i" plus a combining dot: drawn as one letter, but two code points.
  for (const char* name : {"", "ab", "up", "\xc3", "\xff", "\xc0\xaf" /* overlong "/" */,
                           "\xed\xa0\x80" /* a surrogate */, "i\xcc\x87"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(is_one_character(name));
  }
}

TEST(KeyNames, OtherCharactersTakeTheLayoutKeyWithModifiersInFixedOrder) {
  FakeLayout layout;
  layout.keys[u'!'] = {0x31, kShiftStateShift};
  layout.keys[u'@'] = {0x51, kShiftStateCtrl | kShiftStateAlt};
  // Bits 2|4|1 must come out as Ctrl, Alt, Shift. The X11 executor folds Ctrl and Alt into one
  // level-3 key only when they are adjacent, so Shift may not come between them.
  layout.keys[u'\u00a7'] = {0x33, kShiftStateCtrl | kShiftStateAlt | kShiftStateShift};
  layout.keys[u'\u00f1'] = {0xC0, 0};
  layout.keys[u'^'] = {0xDC, 8};  // a state bit the vocabulary does not know adds nothing
  struct Case {
    const char* name;
    ParsedKey key;
  };
  const Case cases[] = {
      {"!", {0x31, {vk::kShift}}},
      {"@", {0x51, {vk::kLControl, vk::kLMenu}}},
      {"\xc2\xa7", {0x33, {vk::kLControl, vk::kLMenu, vk::kShift}}},
      {"\xc3\xb1", {0xC0, {}}},  // a two-byte character goes to the layout, not the name table
      {"^", {0xDC, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_key_name(c.name, layout), c.key);
  }
}

TEST(SendKeyInputs, PressesInOrderThenReleasesInReverseInTwoBatches) {
  Journal j;
  FakeSink sink(j);
  // Only Shift is marked as typed; the mark must return on its release, since the executor checks
  // it on both halves.
  const KeyStroke presses[] = {{vk::kLControl, false}, {vk::kShift, true}, {0x31, false}};
  send_key_inputs(sink, presses);
  EXPECT_EQ(j, (Journal{"keys +A2 +10t +31", "keys -31 -10t -A2"}));
}

TEST(MediaCommand, SendsOneExtendedPressAndReleaseForEachAction) {
  const std::pair<const char*, const char*> cases[] = {
      {"play", "B3"}, {"pause", "B3"}, {"next", "B0"},     {"prev", "B1"},
      {"stop", "B2"}, {"mute", "AD"},  {"volumeup", "AF"}, {"volumedown", "AE"},
  };
  for (const auto& [action, code] : cases) {
    SCOPED_TRACE(action);
    Journal j;
    FakeSink sink(j);
    EXPECT_EQ(simulate_media(sink, action), "ok");
    // A single string: press and release share one batch, unlike the two batches of
    // send_key_inputs.
    EXPECT_EQ(j, Journal{"keys +" + std::string(code) + "e -" + code + "e"});
  }
}

TEST(MediaCommand, UnknownActionsAreAnsweredVerbatimAndSendNothing) {
  for (const char* action : {"Play", "", "volume up", "PAUSE"}) {
    Journal j;
    FakeSink sink(j);
    EXPECT_EQ(simulate_media(sink, action), std::string("unknown action: ") + action);
    EXPECT_TRUE(j.empty());
  }
}

TEST(MouseCommand, SendsTheRowsTwoEventsPressFirst) {
  // Each event reads as hex flags, a slash, then the extra button: kMouseXDown with kXButton1 is
  // "80/1".
  const std::pair<const char*, const char*> cases[] = {
      {"leftClick", "mouse 02/0 04/0"},
      {"mouseBack", "mouse 80/1 100/1"},
      {"mouseForward", "mouse 80/2 100/2"},
  };
  for (const auto& [action, line] : cases) {
    SCOPED_TRACE(action);
    Journal j;
    FakeSink sink(j);
    EXPECT_EQ(simulate_mouse(sink, action), "ok");
    EXPECT_EQ(j, Journal{line});
  }
  for (const char* action : {"leftclick", "", "rightClick"}) {
    Journal j;
    FakeSink sink(j);
    EXPECT_EQ(simulate_mouse(sink, action), std::string("unknown mouse action: ") + action);
    EXPECT_TRUE(j.empty());
  }
}

}  // namespace
}  // namespace mirvane::desktop::input
