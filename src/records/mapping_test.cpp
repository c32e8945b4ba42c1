// The mapping rules every record follows, shown through the nested records of the settings
// (positions, sizes, buttons, shortcuts, folders) read by both readers.
#include <gtest/gtest.h>

#include <string>

#include "records/button_config.h"
#include "records/geometry.h"
#include "records/shortcut.h"
#include "records/test_support.h"

namespace mirvane::records {
namespace {

using testing::is_cause_on_line_1;
using testing::read_text;
using testing::read_value;

// Each case holds for both readers; the text reader appends the position.
struct Case {
  const char* json;
  const char* outcome;  // "ok" or the value reader's error text
};

// Feeds the same JSON to both readers. The value reader's result must equal the outcome exactly;
// the text reader's must be the same cause followed by a position, whose column is not compared
// here. The readers are `auto` because their result types differ from record to record.
void expect_both(const Case& c, auto text_reader, auto value_reader) {
  const std::string by_value = read_value(value_reader, c.json);
  const std::string by_text = read_text(text_reader, c.json);
  EXPECT_EQ(by_value, c.outcome) << "value reader, input " << c.json;
  // The std::string makes this compare characters; two const char pointers would compare
  // addresses.
  if (std::string(c.outcome) == "ok") {
    EXPECT_EQ(by_text, "ok") << "text reader, input " << c.json;
  } else {
    EXPECT_TRUE(is_cause_on_line_1(by_text, c.outcome)) << "text reader gave: " << by_text;
  }
}

// Separates two kinds of refusal. A whole number outside 0 to 4294967295 (2^32 - 1) is an "invalid
// value", the right kind but out of range; anything not written as a whole number is an "invalid
// type".
TEST(RecordMapping, WholeNumbersAndWhatWasFound) {
  // How a number is spelled decides its kind: 7.0 and 1e2 are floating point although their values
  // are whole, and 1e2 is reported as `100.0`. Strings are not converted either, so "7" is no id
  // and "true" no boolean. The last two cases show that a nested record reports its own error
  // without naming the field it sits in.
  const Case cases[] = {
      {R"({"id": 0})", "ok"},
      {R"({"id": 4294967295})", "ok"},
      {R"({"id": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"id": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"id": 7.0})", "invalid type: floating point `7.0`, expected u32"},
      {R"({"id": 1e2})", "invalid type: floating point `100.0`, expected u32"},
      {R"({"id": 2.5})", "invalid type: floating point `2.5`, expected u32"},
      {R"({"id": "7"})", "invalid type: string \"7\", expected u32"},
      {R"({"id": null})", "invalid type: null, expected u32"},
      {R"({"id": true})", "invalid type: boolean `true`, expected u32"},
      {R"({"id": [3]})", "invalid type: sequence, expected u32"},
      {R"({"id": {}})", "invalid type: map, expected u32"},
      {R"({"id": 1, "isSlider": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"id": 1, "isPlayer": "true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"id": 1, "label": "a\"\\\n"})", "ok"},
      {R"({"id": 1, "label": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"id": 1, "offset": {"x": "1.5", "y": 0}})", "invalid type: string \"1.5\", expected f64"},
      {R"({"id": 1, "offset": 3})", "invalid type: integer `3`, expected struct WindowPosition"},
  };
  for (const auto& c : cases) expect_both(c, button_config_from_text, button_config_from_value);

  // Beyond 64 bits a whole number is still described by its digits.
  EXPECT_TRUE(is_cause_on_line_1(
      read_text(button_config_from_text, R"({"id": 123456789012345678901234567890})"),
      "invalid value: integer `123456789012345678901234567890`, expected u32"));
}

// A default covers an absent key only. Of the members tried here, scaleFactor alone takes null,
// because it is a std::optional; the string, boolean, number and nested record refuse it.
TEST(RecordMapping, NullIsRefusedUnlessTheFieldIsOptional) {
  const Case cases[] = {
      // Leaving a defaulted key out is fine; giving it null is not.
      {R"({"id": 1})", "ok"},
      {R"({"id": 1, "label": null})", "invalid type: null, expected a string"},
      {R"({"id": 1, "isPlayer": null})", "invalid type: null, expected a boolean"},
      {R"({"id": 1, "offset": null})", "invalid type: null, expected struct WindowPosition"},
      {R"({"id": 1, "offset": {"x": null, "y": 0}})", "invalid type: null, expected f64"},
      {R"({"id": 1, "offset": {"x": 1, "y": 0, "scaleFactor": null}})", "ok"},
  };
  for (const auto& c : cases) expect_both(c, button_config_from_text, button_config_from_value);

  // Follows null through a full round: it reads as nullopt and is written as null, so the key
  // stays in the output. The whole numbers 10 and 20 come back as 10.0 and 20.0 because x and y
  // are doubles.
  auto p = window_position_from_text(R"({"x": 10, "y": 20, "scaleFactor": null})");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->scaleFactor, std::nullopt);
  EXPECT_EQ(reply_window_position(*p), R"({"x":10.0,"y":20.0,"scaleFactor":null})");
}

TEST(RecordMapping, UnknownKeysAreSkippedWhateverTheirValue) {
  // Two hundred nested arrays, to show that a skipped value of this depth is still accepted.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // Near misses of real keys count as unknown: "IsSlider" differs in case and "id " has a trailing
  // space. Were "IsSlider" matched, it would clash with "is_slider" as a duplicate. The 1e400 lies
  // beyond the range of a double, yet does no harm inside a skipped value.
  const std::string text = R"({"Width": [1, {"a": null}], "id": 4, "size": )" + deep +
                           R"(, "IsSlider": true, "depth": {"x": [true, "s\"", 1e400]},
                               "inner_text": "in", "is_slider": true, "id ": "x"})";
  auto b = button_config_from_text(text);
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(b->id, 4u);
  EXPECT_EQ(b->innerText, "in");
  EXPECT_TRUE(b->isSlider);
  // Nothing skipped comes back: the output holds the ten fields of the table, with defaults for
  // those not given. The alias inner_text is written as innerText.
  EXPECT_EQ(reply_button_config(*b),
            R"({"id":4,"type":"","action":"","label":"","emoji":"","color":"","innerText":"in",)"
            R"("isSlider":true,"isPlayer":false,"offset":{"x":0.0,"y":0.0,"scaleFactor":null}})");

  // The value reader never looks inside a member it does not know.
  auto v = testing::parsed(R"({"ID": 5, "id": 2, "x": [[["deep"]]], "Offset": null})");
  // Here "ID" must not overwrite id with 5, and the null under "Offset" must not be refused as it
  // would be under "offset".
  auto bv = button_config_from_value(v);
  ASSERT_TRUE(bv) << bv.error();
  EXPECT_EQ(bv->id, 2u);

  // Skipped text must still be well-formed JSON.
  EXPECT_EQ(read_text(button_config_from_text, R"({"id": 1, "z": [1,]})"),
            "trailing comma at line 1 column 19");
}

// A duplicate is reported as soon as the second key is met, whereas missing fields are checked
// after the last member. So the button inputs name the duplicate although id is absent. In the
// text errors below, the column is that of the repeated key's closing quote.
TEST(RecordMapping, ADuplicateByKeyOrAliasNamesTheKeyAndBeatsMissingFields) {
  const Case cases[] = {
      {R"({"inner_text": "a", "innerText": "b"})", "duplicate field `innerText`"},
      {R"({"isSlider": true, "is_slider": true})", "duplicate field `isSlider`"},
  };
  for (const auto& c : cases) expect_both(c, button_config_from_text, button_config_from_value);
  // Members are taken in order. In the first case the alias has already filled the field when
  // scaleFactor arrives; in the second, the string "bad" fails before the alias is reached, so the
  // type error wins.
  const Case positions[] = {
      {R"({"scale_factor": 1, "scaleFactor": null})", "duplicate field `scaleFactor`"},
      {R"({"scaleFactor": "bad", "scale_factor": 1})", "invalid type: string \"bad\", expected f64"},
  };
  for (const auto& c : positions) expect_both(c, window_position_from_text, window_position_from_value);
  expect_both({R"({"target_path": "a", "targetPath": "b"})", "duplicate field `targetPath`"},
              shortcut_from_text, shortcut_from_value);

  // The text reader meets a repeated key; the value reader got the later member only.
  EXPECT_EQ(read_text(window_position_from_text, R"({"x": 1, "y": 2, "x": 3})"),
            "duplicate field `x` at line 1 column 20");
  // Parsing has already reduced the two x members to one, so for this reader only a key together
  // with its alias can be a duplicate.
  EXPECT_EQ(read_value(window_position_from_value, R"({"x": 1, "y": 2, "x": 3})"), "ok");
  // Detected before the value is looked at.
  EXPECT_EQ(read_text(window_position_from_text, R"({"x": 1, "x": nonsense})"),
            "duplicate field `x` at line 1 column 12");
}

// The field named is the first absent one in the order of the table, whatever the order in the
// document. Giving only y therefore names x.
TEST(RecordMapping, MissingRequiredFieldsAreNamedInDeclarationOrder) {
  // In the last case "Y" is an unknown key, so y still counts as missing.
  const Case positions[] = {
      {"{}", "missing field `x`"},
      {R"({"y": 1})", "missing field `x`"},
      {R"({"x": 1})", "missing field `y`"},
      {R"({"Y": 1, "x": 1})", "missing field `y`"},
  };
  for (const auto& c : positions) expect_both(c, window_position_from_text, window_position_from_value);
  expect_both({"{}", "missing field `width`"}, companion_size_from_text, companion_size_from_value);
  expect_both({R"({"ID": 1})", "missing field `id`"}, button_config_from_text, button_config_from_value);
  // The second case lacks both folderId and name, and folderId comes first in the table. The
  // fourth fills three required fields through their aliases. In the last, the wrong type of id is
  // reported although five other fields are missing, since that check comes later.
  const Case shortcuts[] = {
      {"{}", "missing field `id`"},
      {R"({"kind": "k", "subLabel": "", "targetPath": "", "id": ""})", "missing field `folderId`"},
      {R"({"id":"","folderId":"","targetPath":"","name":"","subLabel":""})", "missing field `kind`"},
      {R"({"id":"","folder_id":"","target_path":"","name":"","kind":"","sub_label":""})", "ok"},
      {R"({"id": 5})", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : shortcuts) expect_both(c, shortcut_from_text, shortcut_from_value);
  // The misspelt "colour" is skipped and color takes its default, so the read succeeds; a null
  // under the right key does not.
  const Case folders[] = {
      {R"({"id": "f"})", "missing field `name`"},
      {R"({"id": "f", "name": "n", "colour": 1})", "ok"},
      {R"({"id": "f", "name": "n", "color": null})", "invalid type: null, expected a string"},
  };
  for (const auto& c : folders) expect_both(c, shortcut_folder_from_text, shortcut_folder_from_value);
}

// An array form may stop early once the required rows are filled. The number in the error is the
// record's full field count, not the least that would do: a position needs two elements, but the
// text says 3.
TEST(RecordMapping, ArrayFormsShortAndLong) {
  const Case positions[] = {
      {"[]", "invalid length 0, expected struct WindowPosition with 3 elements"},
      {"[10]", "invalid length 1, expected struct WindowPosition with 3 elements"},
      {"[10, 20]", "ok"},
      {"[10, 20, null]", "ok"},
      {"[10, 20, 1.5]", "ok"},
      {"[\"10\", 20]", "invalid type: string \"10\", expected f64"},
  };
  for (const auto& c : positions) expect_both(c, window_position_from_text, window_position_from_value);
  const Case sizes[] = {
      {"[300]", "invalid length 1, expected struct CompanionSize with 2 elements"},
      {"[300, 300]", "ok"},
  };
  for (const auto& c : sizes) expect_both(c, companion_size_from_text, companion_size_from_value);
  // One element is enough because id is the first and only required row. The long case gives
  // offset as an array too, so the array form also works for a nested record.
  const Case buttons[] = {
      {"[]", "invalid length 0, expected struct ButtonConfig with 10 elements"},
      {"[7]", "ok"},
      {R"([7, "t", "a", "l", "e", "c", "i", true, true, [1, 2, 3]])", "ok"},
  };
  for (const auto& c : buttons) expect_both(c, button_config_from_text, button_config_from_value);
  // Five elements stop before subLabel, the sixth and last required row; six are enough, and
  // promoted reads as false.
  const Case shortcuts[] = {
      {R"(["a", "f", "t", "n", "k"])", "invalid length 5, expected struct Shortcut with 7 elements"},
      {R"(["a", "f", "t", "n", "k", "s"])", "ok"},
  };
  for (const auto& c : shortcuts) expect_both(c, shortcut_from_text, shortcut_from_value);
  expect_both({R"(["a"])", "invalid length 1, expected struct ShortcutFolder with 3 elements"},
              shortcut_folder_from_text, shortcut_folder_from_value);

  // Too long: the value reader counts the array, the text reader expects the closing bracket.
  const struct {
    // Plain function pointers let readers of four record types share one table; the lambdas below
    // convert to them because they capture nothing.
    std::string (*by_text)(std::string_view);
    std::string (*by_value)(std::string_view);
    const char* json;
    const char* value_error;
    const char* text_error;
  } long_cases[] = {
      {[](std::string_view t) { return read_text(window_position_from_text, t); },
       [](std::string_view t) { return read_value(window_position_from_value, t); }, "[1, 2, 3, 4]",
       "invalid length 4, expected fewer elements in array", "trailing characters at line 1 column 11"},
      {[](std::string_view t) { return read_text(companion_size_from_text, t); },
       [](std::string_view t) { return read_value(companion_size_from_value, t); }, "[300, 300, 1]",
       "invalid length 3, expected fewer elements in array", "trailing characters at line 1 column 12"},
      {[](std::string_view t) { return read_text(button_config_from_text, t); },
       [](std::string_view t) { return read_value(button_config_from_value, t); },
       R"([1, "", "", "", "", "", "", false, false, [0, 0], 5])",
       "invalid length 11, expected fewer elements in array", "trailing characters at line 1 column 51"},
      {[](std::string_view t) { return read_text(shortcut_from_text, t); },
       [](std::string_view t) { return read_value(shortcut_from_value, t); },
       R"(["a","f","t","n","k","s",true,false])",
       "invalid length 8, expected fewer elements in array", "trailing characters at line 1 column 31"},
  };
  // The two readers word this error differently, so expect_both cannot be used. The value reader
  // gives the whole length, 4 for `[1, 2, 3, 4]`. The text reader stops at the first surplus
  // element, the 4 at column 11.
  for (const auto& c : long_cases) {
    EXPECT_EQ(c.by_value(c.json), c.value_error) << c.json;
    EXPECT_EQ(c.by_text(c.json), c.text_error) << c.json;
  }
  // Without a fourth element the comma itself is the error, and column 10 is that of the closing
  // bracket.
  EXPECT_EQ(read_text(window_position_from_text, "[1, 2, 3,]"), "trailing comma at line 1 column 10");
}

// Compares whole output strings, so a change in key order, number format or spacing fails here.
TEST(RecordMapping, ReadsAliasesAndWritesKeysOnly) {
  auto p = window_position_from_text(R"({"x": 10.5, "y": -3, "scale_factor": 1.25})");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(reply_window_position(*p), R"({"x":10.5,"y":-3.0,"scaleFactor":1.25})");
  // The indented form uses two spaces per level and has no newline at the end.
  EXPECT_EQ(write_window_position(*p), "{\n  \"x\": 10.5,\n  \"y\": -3.0,\n  \"scaleFactor\": 1.25\n}");

  // The unknown key depth is dropped, so reading and writing a document does not preserve members
  // outside the table.
  auto s = companion_size_from_value(testing::parsed(R"({"width": 1, "height": 2, "depth": 3})"));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(reply_companion_size(*s), R"({"width":1.0,"height":2.0})");

  // The path holds a backslash and quotes, which must be unescaped on reading and escaped again on
  // writing to come out the same.
  auto sc = shortcut_from_text(
      R"({"id":"1","folder_id":"f","target_path":"C:\\a \"b\"","name":"n","kind":"doc","sub_label":"s"})");
  ASSERT_TRUE(sc) << sc.error();
  EXPECT_EQ(reply_shortcut(*sc),
            R"({"id":"1","folderId":"f","targetPath":"C:\\a \"b\"","name":"n","kind":"doc",)"
            R"("subLabel":"s","promoted":false})");
  // A record read from an array is still written as an object, here with the omitted color as an
  // empty string.
  auto f = shortcut_folder_from_text(R"(["f", "n"])");
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(reply_shortcut_folder(*f), R"({"id":"f","name":"n","color":""})");
}

}  // namespace
}  // namespace mirvane::records
