#include "shell/facility_args.h"

#include <gtest/gtest.h>

#include "json/parse.h"

namespace mirvane::shell {
namespace {

json::Value parsed(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v ? std::move(v).value() : json::Value();
}

TEST(FacilityArgs, WindowRecordReadsTheConfigurationKeysAndKeepsDefaultsForTheRest) {
  auto rec = read_window_record(parsed(
      R"({"label": "stikka-k2x-9", "url": "index.html?window=stikka&note=3", "title": "📌 Note",
          "width": 300, "height": 400, "x": 12.5, "y": -4, "center": true, "minWidth": 240,
          "maxHeight": 900, "resizable": false, "focus": false, "focusable": false,
          "visible": false, "decorations": false, "transparent": true, "shadow": false,
          "alwaysOnTop": true, "skipTaskbar": true, "dragDropEnabled": false,
          "zoomHotkeysEnabled": true, "unknownKey": 1})"));
  ASSERT_TRUE(rec.ok()) << rec.error();
  EXPECT_EQ(rec->label, "stikka-k2x-9");
  EXPECT_EQ(rec->url, "index.html?window=stikka&note=3");
  EXPECT_EQ(rec->title, "📌 Note");
  EXPECT_EQ(rec->width, 300);
  EXPECT_EQ(rec->height, 400);
  EXPECT_EQ(rec->x, 12.5);
  EXPECT_EQ(rec->y, -4);
  EXPECT_TRUE(rec->center);
  EXPECT_EQ(rec->min_width, 240);
  EXPECT_FALSE(rec->min_height.has_value());
  EXPECT_EQ(rec->max_height, 900);
  EXPECT_FALSE(rec->resizable);
  EXPECT_FALSE(rec->focus);
  EXPECT_FALSE(rec->focusable);
  EXPECT_FALSE(rec->visible);
  EXPECT_FALSE(rec->decorations);
  EXPECT_TRUE(rec->transparent);
  EXPECT_FALSE(rec->shadow);
  EXPECT_TRUE(rec->always_on_top);
  EXPECT_TRUE(rec->skip_taskbar);
  EXPECT_FALSE(rec->drag_drop_enabled);
  EXPECT_TRUE(rec->zoom_hotkeys_enabled);
  EXPECT_TRUE(rec->maximizable);  // not given: the default

  // null reads as absent, which is also what the page's NaN and Infinity become.
  auto minimal = read_window_record(parsed(R"({"label": "palette", "x": null, "width": null})"));
  ASSERT_TRUE(minimal.ok());
  manifest::WindowRecord defaults;
  EXPECT_EQ(minimal->url, defaults.url);
  EXPECT_EQ(minimal->width, defaults.width);
  EXPECT_FALSE(minimal->x.has_value());
  EXPECT_EQ(minimal->decorations, defaults.decorations);
}

TEST(FacilityArgs, BadRecordsAreRefusedWithTheReason) {
  struct Case {
    const char* args;
    const char* error;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"{}", "missing window label"},
           {R"({"label": ""})", "missing window label"},
           {R"({"label": 5})", "invalid argument `label`: expected a string"},
           {R"({"label": "a", "width": "300"})", "invalid argument `width`: expected a number"},
           {R"({"label": "a", "visible": "yes"})", "invalid argument `visible`: expected a boolean"},
           {R"({"label": "a", "height": 0})", "invalid window size"},
           {"42", "missing window label"},
           {"null", "missing window label"},
       }) {
    auto rec = read_window_record(parsed(c.args));
    ASSERT_FALSE(rec.ok()) << c.args;
    EXPECT_EQ(rec.error(), c.error) << c.args;
  }
}

TEST(FacilityArgs, StringListsAndMembersPassedOnAsWritten) {
  auto args = parsed(R"({"ext": ["png", "jpg"], "bad": ["png", 1], "none": null})");
  auto ext = arg_strings(args, "ext");
  ASSERT_TRUE(ext.ok());
  EXPECT_EQ(**ext, (std::vector<std::string>{"png", "jpg"}));
  EXPECT_FALSE(arg_strings(args, "bad").ok());
  EXPECT_FALSE(arg_strings(args, "missing").value().has_value());
  EXPECT_FALSE(arg_strings(args, "none").value().has_value());

  // A payload keeps its members' order and its spelling; only the member is cut out.
  const std::string text = R"({"event":"e","payload":{"z":1,"a":[2.50,"\u00e9"]},"payload2":3})";
  EXPECT_EQ(member_text(text, "payload"), R"({"z":1,"a":[2.50,"\u00e9"]})");
  EXPECT_EQ(member_text(text, "payload2"), "3");
  EXPECT_EQ(member_text(text, "missing"), "null");
  EXPECT_EQ(member_text("[1]", "payload"), "null");
  EXPECT_EQ(member_text("null", "payload"), "null");
}

}  // namespace
}  // namespace mirvane::shell
