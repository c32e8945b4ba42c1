// The JSON reader through parse(): syntax texts with their positions, numbers, strings, nesting.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json/parse.h"
#include "json/text_reader.h"

namespace mirvane::json {
namespace {

// Returns a marker for accepted input, so a case that wrongly parses shows up as a plain text
// mismatch.
std::string error_of(std::string_view text) {
  auto r = parse(text);
  return r ? std::string("<parsed>") : r.error();
}

struct ErrorCase {
  std::string text;
  std::string error;
};

// The column depends on whether the failing byte exists: "nul" ends early and counts the 3 bytes
// taken, while "trux" counts the wrong fourth byte. A byte order mark is not whitespace and fails
// at column 1. A lone high surrogate is noticed at the byte after its digits, a lone low one at
// its last digit.
TEST(JsonReader, SyntaxErrorsCarryTheirLineAndColumn) {
  const ErrorCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"\"ab", "EOF while parsing a string at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"\\udc00\"", "invalid unicode code point at line 1 column 7"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xC3\x28\"", "invalid unicode code point at line 1 column 2"},
      // A line ends at its line feed: after CRLF the next line starts, and the CR belongs to the
      // line before.
      {"{\r\n  \"a\": x}", "expected value at line 2 column 8"},
      // Columns count bytes: the two-byte é moves the x one column further than one character.
      {"[\"\xC3\xA9\", x]", "expected value at line 1 column 8"},
  };
  // EXPECT lets the loop go on after a mismatch, and the printed input tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << "input: " << c.text;
}

// The form as written decides, not the value: 5.0 and 1e2 are whole but become reals.
TEST(JsonReader, KeepsIntegersApartFromRealsAndEveryU64AndI64) {
  auto v = parse("[5, 5.0, 1e2, 18446744073709551615, -9223372036854775808, 18446744073709551616, -0]");
  ASSERT_TRUE(v) << v.error();
  const auto& a = v->as_array();
  EXPECT_TRUE(a[0].is_integer());
  EXPECT_EQ(a[0].as_u64(), 5u);
  EXPECT_TRUE(a[1].is_real());
  EXPECT_TRUE(a[2].is_real());
  // 2^64-1, the largest value the unsigned form holds.
  EXPECT_EQ(a[3].as_u64(), 18446744073709551615u);
  // -2^63 has no positive int64 counterpart and takes a branch of its own in read_number().
  EXPECT_EQ(a[4].as_i64(), INT64_MIN);
  EXPECT_TRUE(a[5].is_real());  // beyond 64 bits: the nearest real
  EXPECT_DOUBLE_EQ(a[5].as_double(), 18446744073709551616.0);
  EXPECT_TRUE(a[6].is_integer());
}

TEST(JsonReader, RealsUnderflowToZeroAndReadLocaleFree) {
  auto v = parse("[1e-400, -1e-400, 0.85, 2.5e-3, 5e-324]");
  ASSERT_TRUE(v) << v.error();
  const auto& a = v->as_array();
  EXPECT_EQ(a[0].as_double(), 0.0);
  // Checks the sign bit because -0.0 compares equal to 0.0.
  EXPECT_TRUE(std::signbit(a[1].as_double()));
  EXPECT_EQ(a[2].as_double(), 0.85);
  EXPECT_EQ(a[3].as_double(), 0.0025);
  // 5e-324 rounds to the smallest subnormal double and must not be treated as an underflow.
  EXPECT_GT(a[4].as_double(), 0.0);
}

TEST(JsonReader, ObjectsSortKeysByByteAndALaterDuplicateWins) {
  auto v = parse(R"({"b":1,"a":2,"b":3,"Z":4,"\u00e9":5})");
  ASSERT_TRUE(v) << v.error();
  std::string order;
  for (const auto& [k, m] : v->as_object()) order += k + ",";
  // Byte order puts "Z" (0x5A) before "a" (0x61), and the decoded é, which starts with 0xC3, after
  // the ASCII keys.
  EXPECT_EQ(order, "Z,a,b,\xC3\xA9,");
  EXPECT_EQ(v->find("b")->as_u64(), 3u);
  EXPECT_EQ(v->find("missing"), nullptr);
}

TEST(JsonReader, DecodesEscapesAndSurrogatePairs) {
  // The raw string keeps the backslashes, so the escapes are decoded by the reader and not by the
  // C++ compiler.
  auto v = parse(R"("q\" b\\ s\/ \b\f\n\r\t \u00e9 \ud83d\ude00 \u001b")");
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(v->as_string(), "q\" b\\ s/ \b\f\n\r\t \xC3\xA9 \xF0\x9F\x98\x80 \x1b");
}

TEST(JsonReader, NestingIsLimitedInsteadOfExhaustingTheStack) {
  // Exactly kMaxDepth arrays sit at depths 0 to 127 and pass the check in parse_value().
  std::string ok(kMaxDepth, '[');
  ok += std::string(kMaxDepth, ']');
  EXPECT_TRUE(parse(ok));
  std::string deep(100000, '[');
  // 128 brackets are taken and the 129th is only looked at, which gives column 129.
  EXPECT_EQ(error_of(deep), "recursion limit exceeded at line 1 column 129");
}

TEST(TextReader, SkipsAnyWellFormedValueWithoutDepthLimit) {
  // The nesting is far beyond kMaxDepth, which binds parse() but not the reader.
  std::string text = "[" + std::string(5000, '[') + "{\"k\":[1,\"x\",null,true,{}]}" +
                     std::string(5000, ']') + " , 7]";
  TextReader r(text);
  r.begin_array();
  // The 6 bytes left out are the opening bracket and the five of " , 7]".
  ASSERT_TRUE(r.next_element());
  // The skipped value's text is exactly what was written, without the whitespace around it.
  EXPECT_EQ(r.skip_value_text(), text.substr(1, text.size() - 6));
  // Finding the 7 shows that the skip left the outer array on top of the open containers.
  ASSERT_TRUE(r.next_element());
  EXPECT_EQ(r.read_number().u, 7u);
  EXPECT_FALSE(r.next_element());
  r.finish();

  // Skipping still checks the syntax.
  TextReader bad("[[1,]]");
  try {
    bad.skip_value();
    FAIL() << "skipped a malformed value";
  } catch (const TextError& e) {
    // The comma is the fourth byte and is taken; the bracket after it is the fifth and is looked
    // at.
    EXPECT_EQ(e.text, "trailing comma at line 1 column 5");
  }
}

}  // namespace
}  // namespace mirvane::json
