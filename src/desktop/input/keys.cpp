#include "desktop/input/keys.h"

#include <array>
#include <string>
#include <unordered_map>

#include "desktop/input/vk.h"

namespace mirvane::desktop::input {
namespace {

struct NamedRow {
  std::array<std::string_view, 3> names;  // unused slots stay empty
  std::uint16_t vk;
};

// The whole vocabulary besides the numbered F and keypad rows, which the table builder adds.
constexpr NamedRow kNamedRows[] = {
    {{"numadd", "numpadadd"}, vk::kAdd},
    {{"numsubtract", "numpadsubtract"}, vk::kSubtract},
    {{"nummultiply", "numpadmultiply"}, vk::kMultiply},
    {{"numdivide", "numpaddivide"}, vk::kDivide},
    {{"numdecimal", "numpaddecimal"}, vk::kDecimal},
    {{"up"}, vk::kUp},
    {{"down"}, vk::kDown},
    {{"left"}, vk::kLeft},
    {{"right"}, vk::kRight},
    {{"home"}, vk::kHome},
    {{"end"}, vk::kEnd},
    {{"pageup"}, vk::kPrior},
    {{"pagedown"}, vk::kNext},
    {{"insert"}, vk::kInsert},
    {{"delete", "del"}, vk::kDelete},
    {{"backspace"}, vk::kBack},
    {{"tab"}, vk::kTab},
    {{"enter", "return"}, vk::kReturn},
    {{"escape", "esc"}, vk::kEscape},
    {{"space"}, vk::kSpace},
    {{"pause"}, vk::kPause},
    {{"prtsc", "printscreen"}, vk::kSnapshot},
    {{"capslock"}, vk::kCapital},
    {{"numlock"}, vk::kNumlock},
    {{"scrolllock"}, vk::kScroll},
    {{"shift", "lshift"}, vk::kLShift},
    {{"rshift"}, vk::kRShift},
    {{"ctrl", "control", "lctrl"}, vk::kLControl},
    {{"rctrl"}, vk::kRControl},
    {{"alt", "lalt"}, vk::kLMenu},
    {{"ralt"}, vk::kRMenu},
    {{"win", "lwin", "meta"}, vk::kLWin},
    {{"rwin"}, vk::kRWin},
    {{"menu", "apps"}, vk::kApps},
};

const std::unordered_map<std::string, std::uint16_t>& name_table() {
  static const auto table = [] {
    std::unordered_map<std::string, std::uint16_t> t;
    for (int i = 1; i <= 24; ++i) {
      t.emplace("f" + std::to_string(i), static_cast<std::uint16_t>(vk::kF1 + i - 1));
    }
    for (int i = 0; i <= 9; ++i) {
      const auto code = static_cast<std::uint16_t>(vk::kNumpad0 + i);
      t.emplace("num" + std::to_string(i), code);
      t.emplace("numpad" + std::to_string(i), code);
    }
    for (const NamedRow& row : kNamedRows) {
      for (std::string_view n : row.names) {
        if (!n.empty()) t.emplace(std::string(n), row.vk);
      }
    }
    return t;
  }();
  return table;
}

// The single code point of `s`, or nullopt when `s` is not exactly one well-formed UTF-8
// sequence (overlong forms and surrogates are not characters).
std::optional<char32_t> single_code_point(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 < 0x80) { len = 1; cp = b0; }
  else if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
  else return std::nullopt;
  if (s.size() != len) return std::nullopt;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return cp;
}

}  // namespace

std::optional<ParsedKey> parse_key_name(std::string_view name, KeyboardLayout& layout) {
  const auto& table = name_table();
  if (auto it = table.find(std::string(name)); it != table.end()) {
    return ParsedKey{it->second, {}};
  }
  const auto cp = single_code_point(name);
  if (!cp) return std::nullopt;
  if (*cp >= 'a' && *cp <= 'z') return ParsedKey{static_cast<std::uint16_t>(*cp - 'a' + vk::kA), {}};
  if (*cp >= 'A' && *cp <= 'Z') return ParsedKey{static_cast<std::uint16_t>(*cp - 'A' + vk::kA), {}};
  if (*cp >= '0' && *cp <= '9') return ParsedKey{static_cast<std::uint16_t>(*cp - '0' + vk::k0), {}};
  // Beyond the BMP a character has no single UTF-16 unit to look up; we refuse it rather than
  // guess at one half of a surrogate pair.
  if (*cp > 0xFFFF) return std::nullopt;
  const auto found = layout.find_key(static_cast<char16_t>(*cp));
  if (!found) return std::nullopt;
  ParsedKey key{found->vk, {}};
  if (found->shift_state & kShiftStateCtrl) key.modifiers.push_back(vk::kLControl);
  if (found->shift_state & kShiftStateAlt) key.modifiers.push_back(vk::kLMenu);
  if (found->shift_state & kShiftStateShift) key.modifiers.push_back(vk::kShift);
  return key;
}

bool is_one_character(std::string_view name) { return single_code_point(name).has_value(); }

void append_presses(const ParsedKey& key, std::vector<KeyStroke>& presses) {
  for (std::uint16_t m : key.modifiers) presses.push_back(KeyStroke{m, true});
  presses.push_back(KeyStroke{key.vk, false});
}

void send_key_presses(InputSink& sink, std::span<const KeyStroke> presses) {
  std::vector<KeyEvent> events;
  events.reserve(presses.size());
  for (const KeyStroke& p : presses) events.push_back(KeyEvent{p.vk, 0, p.typed_modifier});
  sink.send_keys(events);
}

void send_key_releases(InputSink& sink, std::span<const KeyStroke> presses) {
  std::vector<KeyEvent> events;
  events.reserve(presses.size());
  for (auto it = presses.rbegin(); it != presses.rend(); ++it) {
    events.push_back(KeyEvent{it->vk, kKeyEventUp, it->typed_modifier});
  }
  sink.send_keys(events);
}

void send_key_inputs(InputSink& sink, std::span<const KeyStroke> presses) {
  send_key_presses(sink, presses);
  send_key_releases(sink, presses);
}

std::optional<std::uint16_t> media_key_for(std::string_view action) {
  static constexpr std::pair<std::string_view, std::uint16_t> kMedia[] = {
      {"play", vk::kMediaPlayPause}, {"pause", vk::kMediaPlayPause},
      {"next", vk::kMediaNextTrack}, {"prev", vk::kMediaPrevTrack},
      {"stop", vk::kMediaStop},      {"mute", vk::kVolumeMute},
      {"volumeup", vk::kVolumeUp},   {"volumedown", vk::kVolumeDown},
  };
  for (const auto& [name, code] : kMedia) {
    if (name == action) return code;
  }
  return std::nullopt;
}

void send_media_vk(InputSink& sink, std::uint16_t code) {
  const KeyEvent events[] = {{code, kKeyEventExtended, false},
                             {code, kKeyEventExtended | kKeyEventUp, false}};
  sink.send_keys(events);
}

std::string simulate_media(InputSink& sink, std::string_view action) {
  const auto code = media_key_for(action);
  if (!code) return "unknown action: " + std::string(action);
  send_media_vk(sink, *code);
  return "ok";
}

std::string simulate_mouse(InputSink& sink, std::string_view action) {
  struct MouseRow {
    std::string_view action;
    MouseEvent press, release;
  };
  static constexpr MouseRow kMouse[] = {
      {"leftClick", {kMouseLeftDown, 0}, {kMouseLeftUp, 0}},
      {"mouseBack", {kMouseXDown, kXButton1}, {kMouseXUp, kXButton1}},
      {"mouseForward", {kMouseXDown, kXButton2}, {kMouseXUp, kXButton2}},
  };
  for (const MouseRow& row : kMouse) {
    if (row.action == action) {
      const MouseEvent events[] = {row.press, row.release};
      sink.send_mouse(events);
      return "ok";
    }
  }
  return "unknown mouse action: " + std::string(action);
}

}  // namespace mirvane::desktop::input
