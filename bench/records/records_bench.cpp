// config.json with 40 buttons and 60 shortcuts: read into AppConfig and written back, by our
// record layer and by nlohmann::json with a hand-written conversion into the same struct. The
// conversion does less than ours (no duplicate check, no array form, no exact error texts), so
// the comparison is if anything in nlohmann's favour.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "records/app_config.h"

namespace {

using namespace mirvane::records;

// Prefix and decimal number; spelt out because GCC 12 warns falsely (-Wrestrict) on
// "literal" + std::to_string(n).
std::string numbered(std::string_view prefix, int n, std::string_view suffix = {}) {
  // For example, numbered("#aa", 3, "0cc") appends "3" and then "0cc" to give "#aa30cc"; the
  // default empty suffix appends nothing.
  std::string s(prefix);
  s += std::to_string(n);
  s += suffix;
  return s;
}

// The values are fixed, so each call builds an equal record and runs can be compared with each
// other. Fields not assigned here keep the defaults of AppConfig. Some positions carry a scale
// factor and others std::nullopt, so the document exercises both forms of that field.
AppConfig realistic_config() {
  AppConfig c;
  c.version = 1;
  c.theme = "dark";
  c.language = "es";
  c.position = {1520.5, 880, 1.25};
  c.configured = true;
  c.opacity = 0.85;
  c.size = 1.1;
  c.textSize = "medium";
  c.orderMode = "drag";
  c.companionVisible = true;
  c.companionPosition = {200, 640, std::nullopt};
  c.companionSize = {300, 300};
  c.configuratorPosition = {400, 200, 1.25};
  c.companionCharacters = {"__default__", "fox"};
  c.lastVolume = 64;
  c.notepadPosition = {1200, 100, std::nullopt};
  c.cajonView = "icons";
  c.cajonFabCorner = "br";
  // Matches the id of one of the six folders made further down, "f0" to "f5".
  c.cajonLastFolder = "f3";
  c.palettePosition = {60, 300, std::nullopt};
  c.paletteHuntKey = "alt+h";
  const char* kinds[] = {"keyboard", "media", "mouse", "system", "extras"};
  for (std::uint32_t i = 0; i < 40; ++i) {
    ButtonConfig b;
    b.id = 1000 + i * 7;
    b.type = kinds[i % 5];
    // The remainder 3 is also the index of "system" in `kinds`, so the system buttons get the
    // timer action and the rest get a key chord. Button 3 is "system" with "timer:300"; button 4
    // is "extras" with "ctrl+shift+4".
    b.action = i % 5 == 3 ? "timer:300" : numbered("ctrl+shift+", static_cast<int>(i));
    b.label = numbered("Botón número ", static_cast<int>(i));
    b.emoji = "\xF0\x9F\x8E\xA8";
    b.color = "#3a7bd5";
    if (i % 3 == 0) b.innerText = "Z";
    b.isSlider = i == 7;
    b.isPlayer = i == 9;
    // `i` is unsigned, so it is multiplied into a double before the minus sign applies; negating
    // `i` itself would wrap round. Button 4 gets x = 6 and y = -1.
    b.offset = {i * 1.5, -(i * 0.25), std::nullopt};
    c.buttons.push_back(b);
  }
  for (int f = 0; f < 6; ++f) {
    // The folder number is the fourth character after the '#' sign's two letters, so "#aa00cc" to
    // "#aa50cc" stay seven characters long only while the number has one digit.
    c.shortcutFolders.push_back(
        {numbered("f", f), numbered("Carpeta ", f), numbered("#aa", f, "0cc")});
  }
  for (int i = 0; i < 60; ++i) {
    // Ids are "s0" to "s59", and i % 6 spreads them evenly, ten to each folder made above.
    // Shortcut 7, for instance, lands in "f1" as an "image" and is not promoted; shortcut 20 lands
    // in "f2" as a promoted "link". The backslashes in the path and the quotes in the sub-label
    // have to be escaped in JSON, so both writers and both readers pay for escapes.
    c.shortcuts.push_back({numbered("s", i), numbered("f", i % 6),
                           numbered("C:\\Users\\artist\\Pictures\\refs\\pose_", i, ".png"),
                           numbered("pose_", i, ".png"), i % 4 ? "image" : "link",
                           numbered("Referencias \"", i, "\""), i % 10 == 0});
  }
  return c;
}

// The text is built on the first call and then kept for the life of the program, so the returned
// reference stays valid. Both readers get the same bytes, produced by our writer. Since main calls
// this before it starts the benchmarks, building the text falls outside the timings.
const std::string& config_text() {
  static const std::string text = write_app_config(realistic_config());
  return text;
}

// ---- nlohmann: parse, then convert with the same keys, aliases and defaults ----------------

using njson = nlohmann::json;

// Copies one field out of `j`. The alias is tried only when `key` is absent, so `key` wins if a
// document has both. When neither is there, `out` is left untouched and keeps the default it was
// constructed with, unless the field is required, which throws. A key that is present with null
// counts as found and goes on to the conversion.
template <class T>
void take(const njson& j, const char* key, const char* alias, T& out, bool required = false) {
  auto it = j.find(key);
  if (it == j.end() && alias) it = j.find(alias);
  if (it == j.end()) {
    if (required) throw std::runtime_error(std::string("missing field ") + key);
    return;
  }
  it->get_to(out);
}

}  // namespace

namespace mirvane::records {

// These overloads sit in the namespace of the record types because nlohmann finds from_json by
// argument-dependent lookup; in the unnamed namespace above it would not find them.
void from_json(const njson& j, WindowPosition& p) {
  take(j, "x", nullptr, p.x, true);
  take(j, "y", nullptr, p.y, true);
  auto it = j.find("scaleFactor");
  if (it == j.end()) it = j.find("scale_factor");
  // Done by hand because null is a legal value here and means no scale factor, as to_ordered
  // writes it. get<double>() throws on null, so the test has to come first.
  if (it != j.end() && !it->is_null()) p.scaleFactor = it->get<double>();
}
void from_json(const njson& j, CompanionSize& s) {
  take(j, "width", nullptr, s.width, true);
  take(j, "height", nullptr, s.height, true);
}
void from_json(const njson& j, ButtonConfig& b) {
  take(j, "id", nullptr, b.id, true);
  take(j, "type", nullptr, b.type);
  take(j, "action", nullptr, b.action);
  take(j, "label", nullptr, b.label);
  take(j, "emoji", nullptr, b.emoji);
  take(j, "color", nullptr, b.color);
  take(j, "innerText", "inner_text", b.innerText);
  take(j, "isSlider", "is_slider", b.isSlider);
  take(j, "isPlayer", "is_player", b.isPlayer);
  take(j, "offset", nullptr, b.offset);
}
void from_json(const njson& j, Shortcut& s) {
  take(j, "id", nullptr, s.id, true);
  take(j, "folderId", "folder_id", s.folderId, true);
  take(j, "targetPath", "target_path", s.targetPath, true);
  take(j, "name", nullptr, s.name, true);
  take(j, "kind", nullptr, s.kind, true);
  take(j, "subLabel", "sub_label", s.subLabel, true);
  take(j, "promoted", nullptr, s.promoted);
}
void from_json(const njson& j, ShortcutFolder& f) {
  take(j, "id", nullptr, f.id, true);
  take(j, "name", nullptr, f.name, true);
  take(j, "color", nullptr, f.color);
}
// The nested records and the vectors go through the same `take`: get_to calls the overloads above,
// once per element for `buttons`, `shortcutFolders` and `shortcuts`. An exception from any element
// therefore abandons the whole document.
void from_json(const njson& j, AppConfig& c) {
  take(j, "version", nullptr, c.version, true);
  take(j, "theme", nullptr, c.theme, true);
  take(j, "language", nullptr, c.language, true);
  take(j, "position", nullptr, c.position);
  take(j, "isFirstRun", "is_first_run", c.isFirstRun);
  take(j, "configured", nullptr, c.configured);
  take(j, "buttons", nullptr, c.buttons);
  take(j, "opacity", nullptr, c.opacity);
  take(j, "size", nullptr, c.size);
  take(j, "showNames", "show_names", c.showNames);
  take(j, "textSize", "text_size", c.textSize);
  take(j, "lock_position", nullptr, c.lock_position);
  take(j, "orderMode", "order_mode", c.orderMode);
  take(j, "companionVisible", "companion_visible", c.companionVisible);
  take(j, "companionPosition", "companion_position", c.companionPosition);
  take(j, "companionSize", "companion_size", c.companionSize);
  take(j, "configuratorPosition", "configurator_position", c.configuratorPosition);
  take(j, "companionFlipped", "companion_flipped", c.companionFlipped);
  take(j, "companionCharacter", "companion_character", c.companionCharacter);
  take(j, "companionCharacters", "companion_characters", c.companionCharacters);
  take(j, "autoStart", "auto_start", c.autoStart);
  take(j, "checkUpdates", "check_updates", c.checkUpdates);
  take(j, "sliderCalibrated", "slider_calibrated", c.sliderCalibrated);
  take(j, "lastVolume", "last_volume", c.lastVolume);
  take(j, "notepadVisible", "notepad_visible", c.notepadVisible);
  take(j, "notepadPosition", "notepad_position", c.notepadPosition);
  take(j, "shortcutFolders", "shortcut_folders", c.shortcutFolders);
  take(j, "shortcuts", nullptr, c.shortcuts);
  take(j, "cajonView", "cajon_view", c.cajonView);
  take(j, "cajonFabCorner", "cajon_fab_corner", c.cajonFabCorner);
  take(j, "cajonLastFolder", "cajon_last_folder", c.cajonLastFolder);
  take(j, "paletteVisible", "palette_visible", c.paletteVisible);
  take(j, "palettePosition", "palette_position", c.palettePosition);
  take(j, "recolectorVisible", "recolector_visible", c.recolectorVisible);
  take(j, "recolectorPosition", "recolector_position", c.recolectorPosition);
  take(j, "orletVisible", "orlet_visible", c.orletVisible);
  take(j, "orletPosition", "orlet_position", c.orletPosition);
  take(j, "paletteHuntKey", "palette_hunt_key", c.paletteHuntKey);
}

// Written in declaration order, as our writer does, so an insertion-ordered object is used.
using ojson = nlohmann::ordered_json;

ojson to_ordered(const WindowPosition& p) {
  ojson j;
  j["x"] = p.x;
  j["y"] = p.y;
  // The key is written even without a value, as null. Both arms are wrapped in ojson because the
  // conditional needs one common type.
  j["scaleFactor"] = p.scaleFactor ? ojson(*p.scaleFactor) : ojson(nullptr);
  return j;
}

// The order of the assignments is the order of the keys in the output, so moving a line changes
// the text. lock_position and companionCharacter, which from_json accepts, are not written here.
ojson to_ordered(const AppConfig& c) {
  ojson j;
  j["version"] = c.version;
  j["theme"] = c.theme;
  j["language"] = c.language;
  j["position"] = to_ordered(c.position);
  j["isFirstRun"] = c.isFirstRun;
  j["configured"] = c.configured;
  ojson buttons = ojson::array();
  for (const auto& b : c.buttons) {
    ojson o;
    o["id"] = b.id;
    o["type"] = b.type;
    o["action"] = b.action;
    o["label"] = b.label;
    o["emoji"] = b.emoji;
    o["color"] = b.color;
    o["innerText"] = b.innerText;
    o["isSlider"] = b.isSlider;
    o["isPlayer"] = b.isPlayer;
    o["offset"] = to_ordered(b.offset);
    // Moved, not copied: a deep copy of each finished object would be added to the time measured
    // for nlohmann.
    buttons.push_back(std::move(o));
  }
  j["buttons"] = std::move(buttons);
  j["opacity"] = c.opacity;
  j["size"] = c.size;
  j["showNames"] = c.showNames;
  j["textSize"] = c.textSize;
  j["orderMode"] = c.orderMode;
  j["companionVisible"] = c.companionVisible;
  j["companionPosition"] = to_ordered(c.companionPosition);
  // nlohmann turns a braced list into an object when each element is a pair that starts with a
  // string; otherwise it would become an array.
  j["companionSize"] = ojson{{"width", c.companionSize.width}, {"height", c.companionSize.height}};
  j["configuratorPosition"] = to_ordered(c.configuratorPosition);
  j["companionFlipped"] = c.companionFlipped;
  j["companionCharacters"] = c.companionCharacters;
  j["autoStart"] = c.autoStart;
  j["checkUpdates"] = c.checkUpdates;
  j["sliderCalibrated"] = c.sliderCalibrated;
  j["lastVolume"] = c.lastVolume;
  j["notepadVisible"] = c.notepadVisible;
  j["notepadPosition"] = to_ordered(c.notepadPosition);
  ojson folders = ojson::array();
  for (const auto& f : c.shortcutFolders) {
    ojson o;
    o["id"] = f.id;
    o["name"] = f.name;
    o["color"] = f.color;
    folders.push_back(std::move(o));
  }
  j["shortcutFolders"] = std::move(folders);
  ojson shortcuts = ojson::array();
  for (const auto& s : c.shortcuts) {
    ojson o;
    o["id"] = s.id;
    o["folderId"] = s.folderId;
    o["targetPath"] = s.targetPath;
    o["name"] = s.name;
    o["kind"] = s.kind;
    o["subLabel"] = s.subLabel;
    o["promoted"] = s.promoted;
    shortcuts.push_back(std::move(o));
  }
  j["shortcuts"] = std::move(shortcuts);
  j["cajonView"] = c.cajonView;
  j["cajonFabCorner"] = c.cajonFabCorner;
  j["cajonLastFolder"] = c.cajonLastFolder;
  j["paletteVisible"] = c.paletteVisible;
  j["palettePosition"] = to_ordered(c.palettePosition);
  j["recolectorVisible"] = c.recolectorVisible;
  j["recolectorPosition"] = to_ordered(c.recolectorPosition);
  j["orletVisible"] = c.orletVisible;
  j["orletPosition"] = to_ordered(c.orletPosition);
  j["paletteHuntKey"] = c.paletteHuntKey;
  return j;
}

}  // namespace mirvane::records

namespace {

void BM_ReadConfig_Ours(benchmark::State& state) {
  const std::string& text = config_text();
  for (auto _ : state) {
    auto c = app_config_from_text(text);
    if (!c) state.SkipWithError(c.error().c_str());
    benchmark::DoNotOptimize(c);
  }
  // Each iteration reads the whole text once, so bytes processed is iterations times its length.
  // The nlohmann reader counts the same way, which makes the two throughput figures comparable.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ReadConfig_Nlohmann(benchmark::State& state) {
  const std::string& text = config_text();
  for (auto _ : state) {
    // Two stages are timed together: parsing into a JSON tree, then converting that tree through
    // from_json. Either one throws on bad input, but main has already run this same expression on
    // the same text.
    AppConfig c = njson::parse(text).get<AppConfig>();
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_WriteConfig_Ours(benchmark::State& state) {
  // Built before the loop, so only the writing is timed.
  const AppConfig c = realistic_config();
  for (auto _ : state) {
    std::string text = write_app_config(c);
    benchmark::DoNotOptimize(text);
  }
}

void BM_WriteConfig_Nlohmann(benchmark::State& state) {
  const AppConfig c = realistic_config();
  for (auto _ : state) {
    // The time covers building the ordered tree as well as printing it, with an indent of two
    // spaces. Both are needed to get from the struct to text.
    std::string text = to_ordered(c).dump(2);
    benchmark::DoNotOptimize(text);
  }
}

}  // namespace

// Registration happens during static initialisation, before main; nothing runs until main calls
// RunSpecifiedBenchmarks.
BENCHMARK(BM_ReadConfig_Ours);
BENCHMARK(BM_ReadConfig_Nlohmann);
BENCHMARK(BM_WriteConfig_Ours);
BENCHMARK(BM_WriteConfig_Nlohmann);

// Written out in place of BENCHMARK_MAIN() so that the comparison of the two readers comes before
// any timing and can end the program with status 1.
int main(int argc, char** argv) {
  // Both sides must have read the same record, or the timings compare different work.
  AppConfig ours = *app_config_from_text(config_text());
  AppConfig theirs = njson::parse(config_text()).get<AppConfig>();
  // The readers are compared with each other, not with realistic_config(). A key or default
  // changed in one of them has to be changed in the other, or this check stops the run.
  if (!(ours == theirs)) {
    std::fprintf(stderr, "records_bench: the two readers disagree on the document\n");
    return 1;
  }
  // Goes to standard error, so that standard output holds just the benchmark report and can be
  // redirected or parsed.
  std::fprintf(stderr, "document: %zu bytes, %zu buttons, %zu shortcuts\n", config_text().size(),
               ours.buttons.size(), ours.shortcuts.size());
  // Takes the library's own flags, such as a filter, out of argv, and so has to come before the
  // run.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
