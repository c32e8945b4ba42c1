// The field table of every record: key, alias, member, and what a read does when the key is
// absent (required, or the type's zero value unless a default is named). Read-only fields are
// read and held but never written. The order of the rows is binding: it is the element order of
// the array form and the key order of the written form. Internal to src/records.
#pragma once

#include <tuple>

#include "records/app_config.h"
#include "records/button_config.h"
#include "records/codec.h"
#include "records/geometry.h"
#include "records/remote.h"
#include "records/replies.h"
#include "records/shortcut.h"

namespace mirvane::records::codec {

// A function, because or_default takes something to call, as with default_companion_characters.
// Without it an absent bool would read as false, its zero value.
inline bool yes() { return true; }

// C++ wants an explicit specialisation declared before any use that would instantiate it, so this
// table stands ahead of ButtonConfig and AppConfig, which hold positions.
template <>
struct Record<WindowPosition> {
  // Appears in error texts together with the row count: `[10]` gives "invalid length 1, expected
  // struct WindowPosition with 3 elements".
  static constexpr std::string_view name = "WindowPosition";
  // The required rows come first, which lets a short array work: `[10, 20]` fills x and y and
  // leaves scaleFactor at none. A new required row after scaleFactor would make such arrays fail.
  static constexpr auto fields = std::tuple{
      field("x", &WindowPosition::x, required),
      field("y", &WindowPosition::y, required),
      field("scaleFactor", "scale_factor", &WindowPosition::scaleFactor),
  };
};

// Neither member has a default, so `{"width": 300}` fails with "missing field `height`" and an
// array needs both elements.
template <>
struct Record<CompanionSize> {
  static constexpr std::string_view name = "CompanionSize";
  static constexpr auto fields = std::tuple{
      field("width", &CompanionSize::width, required),
      field("height", &CompanionSize::height, required),
  };
};

// Only id is required: `{"id": 1}` and `[7]` both read, with empty strings, false flags and an
// offset of (0, 0). New rows belong at the end, since an insertion shifts the meaning of later
// elements in the array form.
template <>
struct Record<ButtonConfig> {
  static constexpr std::string_view name = "ButtonConfig";
  static constexpr auto fields = std::tuple{
      field("id", &ButtonConfig::id, required),
      field("type", &ButtonConfig::type),
      field("action", &ButtonConfig::action),
      field("label", &ButtonConfig::label),
      field("emoji", &ButtonConfig::emoji),
      field("color", &ButtonConfig::color),
      field("innerText", "inner_text", &ButtonConfig::innerText),
      field("isSlider", "is_slider", &ButtonConfig::isSlider),
      field("isPlayer", "is_player", &ButtonConfig::isPlayer),
      field("offset", &ButtonConfig::offset),
  };
};

// The first six rows are required and promoted is not, so an array of six elements reads and one
// of five fails. Key and alias count as one field; a document holding both folderId and folder_id
// is refused as a duplicate.
template <>
struct Record<Shortcut> {
  static constexpr std::string_view name = "Shortcut";
  static constexpr auto fields = std::tuple{
      field("id", &Shortcut::id, required),
      field("folderId", "folder_id", &Shortcut::folderId, required),
      field("targetPath", "target_path", &Shortcut::targetPath, required),
      field("name", &Shortcut::name, required),
      field("kind", &Shortcut::kind, required),
      field("subLabel", "sub_label", &Shortcut::subLabel, required),
      field("promoted", &Shortcut::promoted),
  };
};

// A folder without color reads with an empty string, and is then written with `"color":""` rather
// than without the key.
template <>
struct Record<ShortcutFolder> {
  static constexpr std::string_view name = "ShortcutFolder";
  static constexpr auto fields = std::tuple{
      field("id", &ShortcutFolder::id, required),
      field("name", &ShortcutFolder::name, required),
      field("color", &ShortcutFolder::color),
  };
};

// Only version, theme and language must be present; a document with just these three reads, and
// the other members take their defaults. That lets settings lacking a newer key still load, so a
// row added here should not be required unless such documents are meant to fail.
template <>
struct Record<AppConfig> {
  static constexpr std::string_view name = "AppConfig";
  // Three rows name a default other than the zero value: showNames and checkUpdates read as true
  // when absent, and companionCharacters takes default_companion_characters. The read-only rows
  // lock_position and companionCharacter are lost on a read followed by a write. The key
  // lock_position has no alias, so `lockPosition` is an unknown key and is skipped.
  static constexpr auto fields = std::tuple{
      field("version", &AppConfig::version, required),
      field("theme", &AppConfig::theme, required),
      field("language", &AppConfig::language, required),
      field("position", &AppConfig::position),
      field("isFirstRun", "is_first_run", &AppConfig::isFirstRun),
      field("configured", &AppConfig::configured),
      field("buttons", &AppConfig::buttons),
      field("opacity", &AppConfig::opacity),
      field("size", &AppConfig::size),
      field("showNames", "show_names", &AppConfig::showNames, or_default(yes)),
      field("textSize", "text_size", &AppConfig::textSize),
      field("lock_position", &AppConfig::lock_position, read_only),
      field("orderMode", "order_mode", &AppConfig::orderMode),
      field("companionVisible", "companion_visible", &AppConfig::companionVisible),
      field("companionPosition", "companion_position", &AppConfig::companionPosition),
      field("companionSize", "companion_size", &AppConfig::companionSize),
      field("configuratorPosition", "configurator_position", &AppConfig::configuratorPosition),
      field("companionFlipped", "companion_flipped", &AppConfig::companionFlipped),
      field("companionCharacter", "companion_character", &AppConfig::companionCharacter, read_only),
      field("companionCharacters", "companion_characters", &AppConfig::companionCharacters,
            or_default(default_companion_characters)),
      field("autoStart", "auto_start", &AppConfig::autoStart),
      field("checkUpdates", "check_updates", &AppConfig::checkUpdates, or_default(yes)),
      field("sliderCalibrated", "slider_calibrated", &AppConfig::sliderCalibrated),
      field("lastVolume", "last_volume", &AppConfig::lastVolume),
      field("notepadVisible", "notepad_visible", &AppConfig::notepadVisible),
      field("notepadPosition", "notepad_position", &AppConfig::notepadPosition),
      field("shortcutFolders", "shortcut_folders", &AppConfig::shortcutFolders),
      field("shortcuts", &AppConfig::shortcuts),
      field("cajonView", "cajon_view", &AppConfig::cajonView),
      field("cajonFabCorner", "cajon_fab_corner", &AppConfig::cajonFabCorner),
      field("cajonLastFolder", "cajon_last_folder", &AppConfig::cajonLastFolder),
      field("paletteVisible", "palette_visible", &AppConfig::paletteVisible),
      field("palettePosition", "palette_position", &AppConfig::palettePosition),
      field("recolectorVisible", "recolector_visible", &AppConfig::recolectorVisible),
      field("recolectorPosition", "recolector_position", &AppConfig::recolectorPosition),
      field("orletVisible", "orlet_visible", &AppConfig::orletVisible),
      field("orletPosition", "orlet_position", &AppConfig::orletPosition),
      field("paletteHuntKey", "palette_hunt_key", &AppConfig::paletteHuntKey),
  };
};

// With no defaults, a partial document is refused: `{"version": "2"}` fails with "missing field
// `downloadUrl`", the first absent row in table order.
template <>
struct Record<UpdateInfo> {
  static constexpr std::string_view name = "UpdateInfo";
  static constexpr auto fields = std::tuple{
      field("version", &UpdateInfo::version, required),
      field("downloadUrl", &UpdateInfo::downloadUrl, required),
      field("releaseNotes", &UpdateInfo::releaseNotes, required),
  };
};

// An empty object is a valid entry and gives two empty strings. This table precedes SupportState,
// whose texts map holds these records.
template <>
struct Record<SupportTexts> {
  static constexpr std::string_view name = "SupportTexts";
  static constexpr auto fields = std::tuple{
      field("title", &SupportTexts::title),
      field("note", &SupportTexts::note),
  };
};

// No row is required, so `{}` reads as raised 0, goal 0, empty strings, no donors and no texts
// instead of failing. Keys are camel case only; `updated_at` would be skipped as unknown and leave
// updatedAt empty.
template <>
struct Record<SupportState> {
  static constexpr std::string_view name = "SupportState";
  static constexpr auto fields = std::tuple{
      field("raised", &SupportState::raised),
      field("goal", &SupportState::goal),
      field("donors", &SupportState::donors),
      field("note", &SupportState::note),
      field("updatedAt", &SupportState::updatedAt),
      field("texts", &SupportState::texts),
  };
};

// Needs name and email. Because email is the third row, an array form needs at least three
// elements even though lastname, between them, may be left out of an object.
template <>
struct Record<FeedbackPayload> {
  static constexpr std::string_view name = "FeedbackPayload";
  static constexpr auto fields = std::tuple{
      field("name", &FeedbackPayload::name, required),
      field("lastname", &FeedbackPayload::lastname),
      field("email", &FeedbackPayload::email, required),
      field("message", &FeedbackPayload::message),
      field("appVersion", &FeedbackPayload::appVersion),
      field("language", &FeedbackPayload::language),
  };
};

// Written only; never read.

template <>
struct Record<MediaInfo> {
  static constexpr std::string_view name = "MediaInfo";
  // No row is marked required, so describe() in descriptions.cpp records a when_absent value for
  // each: what a default MediaInfo would write.
  static constexpr auto fields = std::tuple{
      field("title", &MediaInfo::title),
      field("artist", &MediaInfo::artist),
      field("thumbnail", &MediaInfo::thumbnail),
  };
};

// The rows fix the written key order: names, then skipped.
template <>
struct Record<CompanionImportResult> {
  static constexpr std::string_view name = "CompanionImportResult";
  static constexpr auto fields = std::tuple{
      field("names", &CompanionImportResult::names),
      field("skipped", &CompanionImportResult::skipped),
  };
};

// The key isDir has no alias, so it has a single spelling on both sides.
template <>
struct Record<ClipboardFileEntry> {
  static constexpr std::string_view name = "ClipboardFileEntry";
  static constexpr auto fields = std::tuple{
      field("path", &ClipboardFileEntry::path),
      field("isDir", &ClipboardFileEntry::isDir),
  };
};

// Written as an object with the one key hex, not as a bare value, so a further row can be added
// without changing the shape.
template <>
struct Record<LupaCapturePayload> {
  static constexpr std::string_view name = "LupaCapturePayload";
  static constexpr auto fields = std::tuple{
      field("hex", &LupaCapturePayload::hex),
  };
};

// Has the same one-key shape: an on flag of true is written as `{"on":true}`.
template <>
struct Record<LupaStatePayload> {
  static constexpr std::string_view name = "LupaStatePayload";
  static constexpr auto fields = std::tuple{
      field("on", &LupaStatePayload::on),
  };
};

// Every record above, in the order record_descriptions() (descriptions.h) lists them. A record
// added above belongs here too, or the contract the front end's tests read leaves it out.
using DescribedRecords =
    std::tuple<AppConfig, WindowPosition, CompanionSize, ButtonConfig, Shortcut, ShortcutFolder,
               UpdateInfo, SupportState, SupportTexts, FeedbackPayload, MediaInfo,
               CompanionImportResult, ClipboardFileEntry, LupaCapturePayload, LupaStatePayload>;

}  // namespace mirvane::records::codec
