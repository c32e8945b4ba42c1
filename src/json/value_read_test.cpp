// The argument kinds read from a parsed value, with the reader's cause texts.
#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/value_read.h"

namespace mirvane::json {
namespace {

// A text that does not parse marks the test as failed and yields null, so the remaining checks
// still run.
Value v(std::string_view text) {
  auto r = parse(text);
  EXPECT_TRUE(r) << r.error();
  return r ? *r : Value();
}

// Folds success and failure into one string, so a single comparison covers both. The value itself
// is hidden behind "ok"; checks that care about it dereference the Result instead.
template <class T>
std::string outcome(const Result<T>& r) {
  return r ? "ok" : r.error();
}

TEST(ValueRead, DescribesWhatWasFound) {
  const std::pair<const char*, const char*> cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"-3", "integer `-3`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"5e0", "floating point `5.0`"},
      {"0.85", "floating point `0.85`"},
      {R"("a\"b\\c\nd\u0001")", R"(string "a\"b\\c\nd\u{1}")"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (auto [text, found] : cases) EXPECT_EQ(describe(v(text)), found) << text;
}

TEST(ValueRead, KindsAcceptTheirJsonAndRejectTheRest) {
  EXPECT_EQ(outcome(read_u32(v("4294967295"))), "ok");
  // One above the largest u32, paired with the accepted 4294967295 before it, this pins the upper
  // bound exactly.
  EXPECT_EQ(outcome(read_u32(v("4294967296"))), "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(outcome(read_u32(v("-1"))), "invalid value: integer `-1`, expected u32");
  // 7.0 is a whole number, but its fraction makes it a real when parsed, so the kind is wrong
  // before any range is looked at.
  EXPECT_EQ(outcome(read_u32(v("7.0"))), "invalid type: floating point `7.0`, expected u32");
  EXPECT_EQ(outcome(read_u32(v("\"7\""))), "invalid type: string \"7\", expected u32");
  EXPECT_EQ(outcome(read_i32(v("-2147483648"))), "ok");
  EXPECT_EQ(outcome(read_i32(v("2147483648"))), "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(outcome(read_i32(v("1.5"))), "invalid type: floating point `1.5`, expected i32");
  EXPECT_EQ(*read_f64(v("3")), 3.0);
  EXPECT_EQ(outcome(read_f64(v("\"3\""))), "invalid type: string \"3\", expected f64");
  EXPECT_EQ(outcome(read_flag(v("1"))), "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(outcome(read_text(v("null"))), "invalid type: null, expected a string");
  EXPECT_EQ(outcome(read_text_list(v("{}"))), "invalid type: map, expected a sequence");
  // The message names the offending second element, not the sequence around it.
  EXPECT_EQ(outcome(read_text_list(v("[\"a\", 2]"))), "invalid type: integer `2`, expected a string");
  EXPECT_EQ(*read_text_list(v("[\"a\",\"b\"]")), (std::vector<std::string>{"a", "b"}));
}

TEST(ValueRead, OptionalTextTakesNullAndAbsenceAsNone) {
  // The pointers returned by find() refer into this object, so it is kept in a local for the whole
  // test.
  Value args = v(R"({"a":null,"b":"x","c":5})");
  // Two different routes to none: "a" yields a pointer to a null Value, while "zz" yields a null
  // pointer.
  EXPECT_EQ(*read_optional_text(args.find("a")), std::nullopt);
  EXPECT_EQ(*read_optional_text(args.find("zz")), std::nullopt);
  EXPECT_EQ(*read_optional_text(args.find("b")), "x");
  EXPECT_EQ(outcome(read_optional_text(args.find("c"))), "invalid type: integer `5`, expected a string");
}

}  // namespace
}  // namespace mirvane::json
