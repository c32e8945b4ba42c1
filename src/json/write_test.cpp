// The writers: the real-number text form, string escaping and the two layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/parse.h"
#include "json/write.h"

namespace mirvane::json {
namespace {

// The rows sit on both edges of the plain layout: 1e-5 and 1e15 are written out in full, while
// 1e-6 and 1e16 switch to an exponent. Comparing text also tells -0.0 from 0.0, which == on
// doubles would not.
TEST(JsonWriter, RealNumberTextForm) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {300.0, "300.0"},
      {-3.0, "-3.0"},
      {12.5, "12.5"},
      {0.85, "0.85"},
      {1.25, "1.25"},
      {0.0001, "0.0001"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.2345e16, "1.2345e+16"},
      {1e21, "1e+21"},
      {1e300, "1e+300"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456789.125, "123456789.125"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_real(c.value), c.text) << c.value;
}

TEST(JsonWriter, RealsReadBackToTheSameDouble) {
  // The values cover both layouts. 9007199254740993.0 has no double of its own and is already
  // rounded to 9007199254740992 by the compiler, so the test compares against that.
  for (double d : {0.1, 2.0 / 3.0, 1e-5, 123.456e-10, 9007199254740993.0, 4.35e15, 6.02e23}) {
    auto back = parse(format_real(d));
    ASSERT_TRUE(back) << back.error();
    // Exact equality is meant here, since the digits written must identify one double.
    EXPECT_EQ(back->as_double(), d);
  }
}

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControlCharacters) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded NUL and the text after it; a plain literal converted to a
  // string would stop there.
  const std::string text = "q\" b\\ n\n u\x1b z\0 t\t \b\f\r / \x7f \xC3\xB1"s;
  std::string out;
  append_string(out, text);
  EXPECT_EQ(out, "\"q\\\" b\\\\ n\\n u\\u001b z\\u0000 t\\t \\b\\f\\r / \x7f \xC3\xB1\"");
  auto back = parse(out);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->as_string(), text);
}

TEST(JsonWriter, IndentedAndCompactLayouts) {
  auto v = parse(R"({"a":[1,{"b":null,"c":[]}],"d":{},"e":"x","f":-2,"g":1.5,"h":true})");
  ASSERT_TRUE(v) << v.error();
  // The nesting shows both placements: a container that follows a key opens on the key's line,
  // while an object inside an array starts on a line of its own. The empty containers stay closed
  // up.
  EXPECT_EQ(write_indented(*v),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    {\n"
            "      \"b\": null,\n"
            "      \"c\": []\n"
            "    }\n"
            "  ],\n"
            "  \"d\": {},\n"
            "  \"e\": \"x\",\n"
            "  \"f\": -2,\n"
            "  \"g\": 1.5,\n"
            "  \"h\": true\n"
            "}");
  EXPECT_EQ(write_compact(*v), R"({"a":[1,{"b":null,"c":[]}],"d":{},"e":"x","f":-2,"g":1.5,"h":true})");
  EXPECT_EQ(write_indented(Value::array()), "[]");
  // The largest unsigned value has to take the unsigned path of the writer, as it has no signed
  // 64-bit form.
  EXPECT_EQ(write_compact(Value(18446744073709551615u)), "18446744073709551615");
}

}  // namespace
}  // namespace mirvane::json
