// The settings document: defaults, legacy fields, both forms, error order and positions, the
// written file and reply, and the argument `config` of save_config and export_config.
#include <gtest/gtest.h>

#include <string>

#include "records/app_config.h"
#include "records/test_support.h"

namespace mirvane::records {
namespace {

using testing::parsed;
using testing::read_text;
using testing::read_value;

// Stands for a document that gives only `version`, `theme` and `language`. Comparing with it
// checks each remaining member at once, so the field table's defaults and the struct's own
// initialisers must agree, and changing one without the other breaks the tests.
AppConfig minimal(std::uint32_t version, std::string theme, std::string language) {
  AppConfig c;  // the member defaults are the reading defaults
  c.version = version;
  c.theme = std::move(theme);
  c.language = std::move(language);
  return c;
}

// Feeds one minimal document, as an object and as an array, to both readers. The array stops after
// three elements, so the fourth field onwards takes its default just as an absent key does.
TEST(AppConfigRead, AbsentKeysTakeTheReadingDefaults) {
  for (const char* text : {R"({"version": 1, "theme": "", "language": ""})", R"([1, "", ""])"}) {
    auto t = app_config_from_text(text);
    auto v = app_config_from_value(parsed(text));
    ASSERT_TRUE(t) << t.error();
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(*t, minimal(1, "", ""));
    EXPECT_EQ(*v, minimal(1, "", ""));
    EXPECT_TRUE(t->showNames);
    EXPECT_TRUE(t->checkUpdates);
    EXPECT_EQ(t->companionCharacters, std::vector<std::string>{"__default__"});
  }
  // A key that is present counts as set even when its list is empty, so `__default__` is not put
  // back. An empty list and an absent key are different inputs.
  auto explicit_empty = app_config_from_text(R"({"version":1,"theme":"","language":"","companionCharacters":[]})");
  ASSERT_TRUE(explicit_empty);
  EXPECT_TRUE(explicit_empty->companionCharacters.empty());
}

// The two texts of a row agree apart from the position, except where `version` and `theme` are
// both bad and the readers meet them in a different order.
TEST(AppConfigRead, ErrorsOfBothReaders) {
  // A missing field is noticed at the closing brace, so `{"version":1,"theme":""}` fails at column
  // 24, its full length. A duplicate is noticed at the second key, so column 30 is the closing
  // quote of `show_names`. With `version` -1 and `theme` 5 the text reader stops at the -1, while
  // the value reader meets `theme` first because it sorts before `version`.
  const struct {
    const char* json;
    const char* text_error;   // with the position
    const char* value_error;  // without
  } cases[] = {
      {"{}", "missing field `version` at line 1 column 2", "missing field `version`"},
      {R"({"version":1,"theme":""})", "missing field `language` at line 1 column 24",
       "missing field `language`"},
      {R"({"language":"","version":1})", "missing field `theme` at line 1 column 27",
       "missing field `theme`"},
      // A duplicate, by key and alias, is reported although required fields are missing too.
      {R"({"showNames":true,"show_names":true})", "duplicate field `showNames` at line 1 column 30",
       "duplicate field `showNames`"},
      {R"({"version":1,"theme":"","language":"","companionCharacters":null})",
       "invalid type: null, expected a sequence at line 1 column 64",
       "invalid type: null, expected a sequence"},
      {R"({"version":1,"theme":"","language":"","lastVolume":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 61",
       "invalid value: integer `4294967296`, expected u32"},
      // The text reader reports in document order, the value reader in key order.
      {R"({"version":-1,"theme":5})", "invalid value: integer `-1`, expected u32 at line 1 column 13",
       "invalid type: integer `5`, expected a string"},
      {R"({"version":1,"theme":"","language":"","buttons":[{"id":1},5]})",
       "invalid type: integer `5`, expected struct ButtonConfig at line 1 column 59",
       "invalid type: integer `5`, expected struct ButtonConfig"},
      {R"({"version":1,"theme":"","language":"","position":"top"})",
       "invalid type: string \"top\", expected struct WindowPosition at line 1 column 54",
       "invalid type: string \"top\", expected struct WindowPosition"},
      {R"({"version":1,"theme":"","language":"","companionSize":{"width":1}})",
       "missing field `height` at line 1 column 65", "missing field `height`"},
      {R"([1, "dark"])", "invalid length 2, expected struct AppConfig with 38 elements at line 1 column 11",
       "invalid length 2, expected struct AppConfig with 38 elements"},
      {"\"5\"", "invalid type: string \"5\", expected struct AppConfig at line 1 column 3",
       "invalid type: string \"5\", expected struct AppConfig"},
      {"null", "invalid type: null, expected struct AppConfig at line 1 column 4",
       "invalid type: null, expected struct AppConfig"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_text(app_config_from_text, c.json), c.text_error) << c.json;
    EXPECT_EQ(read_value(app_config_from_value, c.json), c.value_error) << c.json;
  }
}

TEST(AppConfigRead, PositionsOfTextErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{\"version\":1,\"theme\":\"\",\"language\":\"\"}", "expected value at line 1 column 1"},
      {"{\"version\":1,\"theme\":\"\",\"language\":\"\"} {}", "trailing characters at line 1 column 40"},
      {"{\r\n  \"version\": 1,\r\n  \"theme\": 7\r\n}",
       "invalid type: integer `7`, expected a string at line 3 column 12"},
      {"{\"theme\": \"\xC3\xA9\", \"language\": 1}",
       "invalid type: integer `1`, expected a string at line 1 column 29"},
      {"{\n  \"buttons\": [\n    {\"label\": \"x\"}\n  ]\n}", "missing field `id` at line 3 column 18"},
  };
  for (auto [text, error] : cases) EXPECT_EQ(read_text(app_config_from_text, text), error) << text;
}

// The readers word an overlong array differently. The value reader holds the finished array and
// can report its length, 39; the text reader stops after the last field's element and objects to
// what follows the comma. `full` has no closing bracket, so each check adds its own ending.
TEST(AppConfigRead, ArrayFormTooLong) {
  // All 38 fields, each element valid for its field.
  const std::string full = R"([1,"dark","en",[0,0],false,false,[],0,0,true,"",false,"",false,[0,0],[0,0],[0,0],false,"",[],false,true,false,0,false,[0,0],[],[],"","","",false,[0,0],false,[0,0],false,[0,0],"")";
  EXPECT_EQ(read_text(app_config_from_text, full + "]"), "ok");
  EXPECT_EQ(read_value(app_config_from_value, full + "]"), "ok");
  EXPECT_EQ(read_value(app_config_from_value, full + ",1]"),
            "invalid length 39, expected fewer elements in array");
  // `full` fills columns 1 to full.size() and the comma comes next, so the reported byte is the
  // one after the comma. The trailing-comma case below gives the same column because its `]`
  // stands in that place.
  EXPECT_EQ(read_text(app_config_from_text, full + ",1]"),
            "trailing characters at line 1 column " + std::to_string(full.size() + 2));
  EXPECT_EQ(read_text(app_config_from_text, full + ",]"),
            "trailing comma at line 1 column " + std::to_string(full.size() + 2));
}

// `lockPosition` is an unknown key, so its 5 is skipped unchecked; had it answered to the boolean
// field, the read would fail on the type. Both legacy members get values other than their
// defaults, so a leak into either written form would show.
TEST(AppConfigRead, LegacyFieldsAreReadButNeverWritten) {
  auto c = app_config_from_text(
      R"({"version":1,"theme":"","language":"","lock_position":true,"lockPosition":5,)"
      R"("companion_character":"Fox"})");
  ASSERT_TRUE(c) << c.error();
  EXPECT_TRUE(c->lock_position);
  EXPECT_EQ(c->companionCharacter, "Fox");
  for (const std::string& text : {write_app_config(*c), reply_app_config(*c)}) {
    EXPECT_EQ(text.find("lock_position"), std::string::npos);
    // The closing quote keeps the search from matching `companionCharacters`, a different key that
    // is written.
    EXPECT_EQ(text.find("companionCharacter\""), std::string::npos);
    EXPECT_EQ(text.find("Fox"), std::string::npos);
  }
  // The first value is read before the second key is seen, so the type error comes ahead of the
  // duplicate.
  EXPECT_EQ(read_text(app_config_from_text,
                      R"({"version":1,"theme":"","language":"","lock_position":1,"lock_position":1})"),
            "invalid type: integer `1`, expected a boolean at line 1 column 55");
}

AppConfig sample() {
  AppConfig c = minimal(1, "dark", "es");
  // The whole number 40 is written as 40.0 because the member is a double. Positions left alone
  // have no `scaleFactor` and write null for it.
  c.position = {120.5, 40, 1.25};
  c.configured = true;
  ButtonConfig b;
  b.id = 1;
  b.type = "media";
  b.action = "play";
  b.label = "Play \"now\"";
  b.emoji = "\xE2\x96\xB6";
  b.color = "#fff";
  b.isPlayer = true;
  c.buttons.push_back(b);
  c.opacity = 0.85;
  c.size = 1;
  c.textSize = "m";
  c.orderMode = "drag";
  c.companionSize = {300, 300};
  c.lastVolume = 42;
  c.shortcuts.push_back(Shortcut{"s1", "f1", "C:\\img\\a.png", "a", "image", "", true});
  c.cajonView = "rows";
  c.cajonFabCorner = "br";
  c.paletteHuntKey = "alt+h";
  return c;
}

// The settings file as it is stored on disk; byte for byte.
const char* const kSampleFile = R"({
  "version": 1,
  "theme": "dark",
  "language": "es",
  "position": {
    "x": 120.5,
    "y": 40.0,
    "scaleFactor": 1.25
  },
  "isFirstRun": false,
  "configured": true,
  "buttons": [
    {
      "id": 1,
      "type": "media",
      "action": "play",
      "label": "Play \"now\"",
      "emoji": "▶",
      "color": "#fff",
      "innerText": "",
      "isSlider": false,
      "isPlayer": true,
      "offset": {
        "x": 0.0,
        "y": 0.0,
        "scaleFactor": null
      }
    }
  ],
  "opacity": 0.85,
  "size": 1.0,
  "showNames": true,
  "textSize": "m",
  "orderMode": "drag",
  "companionVisible": false,
  "companionPosition": {
    "x": 0.0,
    "y": 0.0,
    "scaleFactor": null
  },
  "companionSize": {
    "width": 300.0,
    "height": 300.0
  },
  "configuratorPosition": {
    "x": 0.0,
    "y": 0.0,
    "scaleFactor": null
  },
  "companionFlipped": false,
  "companionCharacters": [
    "__default__"
  ],
  "autoStart": false,
  "checkUpdates": true,
  "sliderCalibrated": false,
  "lastVolume": 42,
  "notepadVisible": false,
  "notepadPosition": {
    "x": 0.0,
    "y": 0.0,
    "scaleFactor": null
  },
  "shortcutFolders": [],
  "shortcuts": [
    {
      "id": "s1",
      "folderId": "f1",
      "targetPath": "C:\\img\\a.png",
      "name": "a",
      "kind": "image",
      "subLabel": "",
      "promoted": true
    }
  ],
  "cajonView": "rows",
  "cajonFabCorner": "br",
  "cajonLastFolder": "",
  "paletteVisible": false,
  "palettePosition": {
    "x": 0.0,
    "y": 0.0,
    "scaleFactor": null
  },
  "recolectorVisible": false,
  "recolectorPosition": {
    "x": 0.0,
    "y": 0.0,
    "scaleFactor": null
  },
  "orletVisible": false,
  "orletPosition": {
    "x": 0.0,
    "y": 0.0,
    "scaleFactor": null
  },
  "paletteHuntKey": "alt+h"
})";

// Whole strings are compared, so key order, indent and number format are all fixed, and so is the
// absence of a newline after the last brace. The expected literal is raw, so its backslashes are
// the escapes as written.
TEST(AppConfigWrite, IndentedFileIsExact) { EXPECT_EQ(write_app_config(sample()), kSampleFile); }

// The 36 keys are the record's 38 fields less `lock_position` and `companionCharacter`, which are
// read but not written.
TEST(AppConfigWrite, CompactReplyHasNoWhitespaceOutsideStringsAnd36Keys) {
  const std::string reply = reply_app_config(sample());
  bool in_string = false;
  for (std::size_t i = 0; i < reply.size(); ++i) {
    char c = reply[i];
    if (in_string) {
      // Steps over the escaped character, so the `\"` in the label is not taken for the end of the
      // string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else {
      EXPECT_TRUE(c != ' ' && c != '\t' && c != '\n' && c != '\r') << "at " << i;
    }
  }
  // rfind with start 0 can match only at index 0, which makes this a prefix check.
  EXPECT_EQ(reply.rfind(R"({"version":1,"theme":"dark","language":"es","position":{)", 0), 0u);
  EXPECT_NE(reply.find(R"("orletPosition":{"x":0.0,"y":0.0,"scaleFactor":null},"paletteHuntKey":"alt+h"})"),
            std::string::npos);
  auto v = parsed(reply);
  EXPECT_EQ(v.as_object().size(), 36u);
  // The compact and indented forms carry the same document.
  EXPECT_EQ(v, parsed(kSampleFile));
}

TEST(AppConfigWrite, RoundTripThroughBothReaders) {
  AppConfig c = sample();
  c.lock_position = true;
  c.companionCharacter = "Fox";
  c.companionCharacters = {"Fox", "cat \xE2\x9C\xA8"};
  c.shortcutFolders.push_back(ShortcutFolder{"f1", "Refs", "#123456"});
  // The negative, very small and, for `size`, very large numbers must come back as the same
  // double, since the comparison allows no tolerance. The empty optional is written as null and
  // must come back empty.
  c.orletPosition = {-10.25, 1e-7, std::nullopt};
  c.size = 1e16;
  AppConfig expected = c;
  expected.lock_position = false;  // never written
  expected.companionCharacter.clear();

  auto from_file = app_config_from_text(write_app_config(c));
  ASSERT_TRUE(from_file) << from_file.error();
  EXPECT_EQ(*from_file, expected);
  auto from_reply = app_config_from_value(parsed(reply_app_config(c)));
  ASSERT_TRUE(from_reply) << from_reply.error();
  EXPECT_EQ(*from_reply, expected);
}

// empty_app_config is a different starting point from AppConfig{}: its two flags are false and its
// list is empty where the reading defaults say true and `__default__`. One must not be substituted
// for the other.
TEST(AppConfigEmpty, DiffersFromTheReadingDefaultsAndSurvivesARoundTrip) {
  const AppConfig e = empty_app_config();
  EXPECT_EQ(e.version, 0u);
  EXPECT_FALSE(e.showNames);
  EXPECT_FALSE(e.checkUpdates);
  EXPECT_TRUE(e.companionCharacters.empty());
  EXPECT_TRUE(e.buttons.empty());
  EXPECT_EQ(e.position, WindowPosition{});
  EXPECT_EQ(e.companionSize, CompanionSize{});
  EXPECT_NE(e, minimal(0, "", ""));

  // Every written key is present in the text, so no reading default creeps in.
  auto back = app_config_from_text(write_app_config(e));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, e);
}

// A key that is absent, spelled `Config`, or sought in an array gives the missing-key text. A key
// that is present, even with null, goes to the record reader, whose own error becomes the cause,
// so `{"config": {}}` complains of `version`. Other keys are ignored, as the `filePath` of 5
// shows.
TEST(ConfigArgument, RejectionsNameTheArgumentAndTheCommand) {
  const struct {
    const char* args;
    const char* command;
    const char* outcome;
  } cases[] = {
      {R"({"config": null})", "save_config",
       "invalid args `config` for command `save_config`: invalid type: null, expected struct AppConfig"},
      {R"({})", "save_config",
       "invalid args `config` for command `save_config`: command save_config missing required key config"},
      {R"({"Config": {}})", "export_config",
       "invalid args `config` for command `export_config`: command export_config missing required key config"},
      {R"([])", "save_config",
       "invalid args `config` for command `save_config`: command save_config missing required key config"},
      {R"({"config": {}})", "export_config",
       "invalid args `config` for command `export_config`: missing field `version`"},
      {R"({"config": [1, "dark"]})", "save_config",
       "invalid args `config` for command `save_config`: invalid length 2, expected struct AppConfig with 38 elements"},
      {R"({"config": {"version": 1, "theme": "", "language": ""}, "filePath": 5})", "export_config", "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(testing::outcome(read_config_arg(parsed(c.args), c.command)), c.outcome) << c.args;
  }
}

}  // namespace
}  // namespace mirvane::records
