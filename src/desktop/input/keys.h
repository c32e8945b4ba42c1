// Key names, typed characters and the input events they become.
//
// Portable and stateless; every function here runs on the caller's thread (the main thread for
// the commands). The platform side is reached only through the two seams below: KeyboardLayout
// answers which key types a character, InputSink injects events (x11/ holds the X11 versions,
// keys_fakes.h the recording ones for tests).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirvane::desktop::input {

struct ParsedKey {
  std::uint16_t vk = 0;
  // Pressed in order before vk and released after it; filled only for typed characters.
  std::vector<std::uint16_t> modifiers;
  friend bool operator==(const ParsedKey&, const ParsedKey&) = default;
};

// Shift-state bits of a layout lookup, as the key vocabulary defines them.
inline constexpr std::uint8_t kShiftStateShift = 1;
inline constexpr std::uint8_t kShiftStateCtrl = 2;
inline constexpr std::uint8_t kShiftStateAlt = 4;  // Ctrl|Alt together means AltGr

struct LayoutKey {
  std::uint16_t vk = 0;           // a virtual-key code, or vk::kKeycodeBase + a platform keycode
  std::uint8_t shift_state = 0;   // kShiftState* bits
};

// Which key, under which shift state, types a character on the current keyboard layout.
class KeyboardLayout {
 public:
  virtual ~KeyboardLayout() = default;
  // nullopt when no key of the current layout types `unit` (a UTF-16 code unit of the BMP).
  virtual std::optional<LayoutKey> find_key(char16_t unit) = 0;
  // Whether the keyboard has a key to press for `code` (a virtual-key code, or a key find_key
  // answered). A platform whose keys are not virtual keys can lack one: its keymap may have no
  // key with that symbol.
  virtual bool has_key(std::uint16_t code) = 0;
};

// Returns the key for a name the caller has already lower-cased: a name of the vocabulary, or
// exactly one character (letters and digits directly, anything else through `layout`).
// nullopt for anything else, including the empty text, longer texts, invalid UTF-8 and a
// character outside the Basic Multilingual Plane (no single code unit can name it).
std::optional<ParsedKey> parse_key_name(std::string_view name, KeyboardLayout& layout);

// Whether `name` is exactly one character (one well-formed UTF-8 sequence). No name of the
// vocabulary is, so parse_key_name refuses such a name only because the keyboard cannot type
// it: the layout has no key for it, or it lies beyond the BMP.
bool is_one_character(std::string_view name);

// One keyboard event as the executor injects it.
inline constexpr std::uint32_t kKeyEventExtended = 1;  // only media keys carry it
inline constexpr std::uint32_t kKeyEventUp = 2;

struct KeyStroke {
  std::uint16_t vk = 0;
  // True for a modifier a typed character's shift state added (not one the user named): an
  // executor whose platform types AltGr characters with a level-3 key rather than Ctrl+Alt
  // needs to tell the two apart.
  bool typed_modifier = false;
  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

struct KeyEvent {
  std::uint16_t vk = 0;
  std::uint32_t flags = 0;  // kKeyEventUp, kKeyEventExtended
  bool typed_modifier = false;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Mouse events: flags as the dock's mouse actions name them, `data` the extra button (1 or 2).
inline constexpr std::uint32_t kMouseLeftDown = 0x0002;
inline constexpr std::uint32_t kMouseLeftUp = 0x0004;
inline constexpr std::uint32_t kMouseXDown = 0x0080;
inline constexpr std::uint32_t kMouseXUp = 0x0100;
inline constexpr std::uint32_t kXButton1 = 1;
inline constexpr std::uint32_t kXButton2 = 2;

struct MouseEvent {
  std::uint32_t flags = 0;
  std::uint32_t data = 0;
  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

// Injects events into the desktop's input stream. One call is one batch, handed over in order
// and without pauses. Nothing is reported back: input the desktop drops is not noticed.
class InputSink {
 public:
  virtual ~InputSink() = default;
  virtual void send_keys(std::span<const KeyEvent> events) = 0;
  // At the pointer's current position.
  virtual void send_mouse(std::span<const MouseEvent> events) = 0;
};

// The press list of one key: its modifiers in order, then the key.
void append_presses(const ParsedKey& key, std::vector<KeyStroke>& presses);

// All presses in one batch, then at once the releases in reverse order in a second batch.
// The caller never passes an empty list.
void send_key_inputs(InputSink& sink, std::span<const KeyStroke> presses);
// Its two halves, for a caller that waits between them: the presses in one batch, and the
// releases of the same list in reverse order in another.
void send_key_presses(InputSink& sink, std::span<const KeyStroke> presses);
void send_key_releases(InputSink& sink, std::span<const KeyStroke> presses);

// The media key of an action ("play", "pause", "next", "prev", "stop", "mute", "volumeup",
// "volumedown"; case matters), or nullopt.
std::optional<std::uint16_t> media_key_for(std::string_view action);
// One batch: press and release of `vk`, both extended.
void send_media_vk(InputSink& sink, std::uint16_t vk);

// The two commands' bodies over a sink. Replies: "ok", or "unknown action: " / "unknown mouse
// action: " followed by the action as received.
std::string simulate_media(InputSink& sink, std::string_view action);
std::string simulate_mouse(InputSink& sink, std::string_view action);

}  // namespace mirvane::desktop::input
