/*
 * Runs the argument readers on real script values: each test evaluates an object literal in its
 * own context and checks the record, the list, the JSON text or the exact error that comes out.
 */
#include "shell/jsc_args.h"

#include <gtest/gtest.h>

namespace mirvane::shell {
namespace {

// The context is made before and dropped after each test body, so the values a body holds are
// released before it.
class JsArgs : public ::testing::Test {
 protected:
  void SetUp() override { ctx_ = jsc_context_new(); }
  void TearDown() override { g_object_unref(ctx_); }
  // The length of -1 tells the engine that the source ends at its NUL.
  JsValue eval(const char* src) { return JsValue(jsc_context_evaluate(ctx_, src, -1)); }
  JSCContext* ctx_ = nullptr;
};

TEST_F(JsArgs, WindowRecordReadsTheConfigurationKeysAndKeepsDefaultsForTheRest) {
  // The parentheses make the braces an object literal; without them script would read a block.
  // unknownKey is there to show that extra keys are ignored.
  auto rec = read_window_record(eval(
      "({label: 'stikka-k2x-9', url: 'index.html?window=stikka&note=3', title: '📌 Note',"
      " width: 300, height: 400, x: 12.5, y: -4, center: true, minWidth: 240, maxHeight: 900,"
      " resizable: false, focus: false, focusable: false, visible: false, decorations: false,"
      " transparent: true, shadow: false, alwaysOnTop: true, skipTaskbar: true,"
      " dragDropEnabled: false, zoomHotkeysEnabled: true, unknownKey: 1})"));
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
  // Only minWidth was given: each limit is read by itself, and the other stays unset.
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

  // A null x must count as not given, not as 0 or a type error.
  auto minimal = read_window_record(eval("({label: 'palette', x: null})"));
  ASSERT_TRUE(minimal.ok());
  // Comparing with a fresh record keeps the test valid if the defaults change.
  manifest::WindowRecord defaults;
  EXPECT_EQ(minimal->url, defaults.url);
  EXPECT_EQ(minimal->width, defaults.width);
  EXPECT_FALSE(minimal->x.has_value());
  EXPECT_EQ(minimal->decorations, defaults.decorations);
}

TEST_F(JsArgs, BadRecordsAreRefusedWithTheReason) {
  struct Case {
    const char* src;
    const char* error;
  };
  // The rows cover absent, empty and mistyped members, a number that is not finite, a zero size,
  // and a value that is no object at all.
  for (const auto& c : std::initializer_list<Case>{
           {"({})", "missing window label"},
           {"({label: ''})", "missing window label"},
           {"({label: 5})", "invalid argument `label`: expected a string"},
           {"({label: 'a', width: '300'})", "invalid argument `width`: expected a number"},
           {"({label: 'a', width: 1/0})", "invalid argument `width`: expected a finite number"},
           {"({label: 'a', visible: 'yes'})", "invalid argument `visible`: expected a boolean"},
           {"({label: 'a', height: 0})", "invalid window size"},
           {"42", "missing window label"},
       }) {
    auto rec = read_window_record(eval(c.src));
    ASSERT_FALSE(rec.ok()) << c.src;
    EXPECT_EQ(rec.error(), c.error) << c.src;
  }
}

TEST_F(JsArgs, StringListsAndJsonText) {
  auto args = eval("({ext: ['png', 'jpg'], bad: ['png', 1], payload: {b: [1, 'x'], a: null}})");
  auto ext = arg_strings(args, "ext");
  ASSERT_TRUE(ext.ok());
  // One star for the Result, one for the optional inside it.
  EXPECT_EQ(**ext, (std::vector<std::string>{"png", "jpg"}));
  EXPECT_FALSE(arg_strings(args, "bad").ok());
  // A missing list is a success without a value, while the mixed list above is an error.
  EXPECT_FALSE(arg_strings(args, "missing").value().has_value());
  // Members keep the order they were written in, b before a, without added spaces.
  EXPECT_EQ(to_json(args.member("payload")), R"({"b":[1,"x"],"a":null})");
  EXPECT_EQ(to_json(args.member("missing")), "null");
}

}  // namespace
}  // namespace mirvane::shell
