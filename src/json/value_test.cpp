// The Value type's own contract: integer kinds, building documents, lookups.
#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/value.h"
#include "json/write.h"

namespace mirvane::json {
namespace {

// The literal 5 is a signed int, yet it must count as unsigned: the constructor files integers by
// their sign, not by their C++ type.
TEST(JsonValue, IntegersKeepTheirExactValueAndStayApartFromReals) {
  EXPECT_TRUE(Value(5).is_u64());
  EXPECT_TRUE(Value(-5).is_i64());
  EXPECT_FALSE(Value(-5).is_u64());
  EXPECT_TRUE(Value(std::uint64_t{18446744073709551615u}).is_u64());
  EXPECT_FALSE(Value(std::uint64_t{18446744073709551615u}).is_i64());
  EXPECT_EQ(Value(std::int64_t{7}), Value(7u));  // one representation per integer
  // Equality compares the variants, so the same number held as an integer and as a real is unequal
  // here. same_as_page_reads() is the comparison that treats them as one.
  EXPECT_NE(Value(5), Value(5.0));
  EXPECT_EQ(Value(5.0).kind(), Value::Kind::real);
  EXPECT_EQ(Value(true).kind(), Value::Kind::boolean);
  EXPECT_EQ(Value("s").kind(), Value::Kind::string);
}

TEST(JsonValue, BuildsDocumentsAndFindsMembers) {
  Value doc;
  // set() returns a reference to the stored member, so the push lands in the array inside doc. The
  // first call also turns the null doc into an object.
  doc.set("b", Value::array()).push_back(1);
  doc.set("a", "x");
  doc.set("a", nullptr);  // replaces
  Value list;
  list.push_back(Value::object());
  doc.set("c", std::move(list));
  // The members were set in the order b, a, c but come out sorted, and "a" appears once with its
  // later value.
  EXPECT_EQ(write_compact(doc), R"({"a":null,"b":[1],"c":[{}]})");
  ASSERT_NE(doc.find("b"), nullptr);
  EXPECT_EQ(doc.find("b")->as_array().size(), 1u);
  EXPECT_EQ(doc.find("zz"), nullptr);
  EXPECT_EQ(Value(3).find("a"), nullptr);  // not an object: no members
}

TEST(JsonValue, SameAsAPageReadsComparesNumbersByValueAndAllElseExactly) {
  struct Case { const char* a; const char* b; bool same; };
  // Member order in an object must not matter, while element order in an array must. A member
  // holding null still differs from an absent one.
  const Case cases[] = {
      {R"({"rev": 5, "x": [0]})", R"({"x": [-0.0], "rev": 5.0})", true},
      {"1e2", "100", true},
      {"9007199254740993", "9007199254740992", true},  // one double, as a page holds both
      {"1", "1.5", false},
      {"1", "true", false},
      {R"("1")", "1", false},
      {"null", "{}", false},
      {"[1, 2]", "[2, 1]", false},
      {"[1]", "[1, 1]", false},
      {R"({"a": 1})", R"({"a": 1, "b": null})", false},
      {R"({"a": 1})", R"({"b": 1})", false},
      {R"({"n": "ä"})", R"({"n": "ä"})", false},
  };
  for (const auto& c : cases) {
    auto a = parse(c.a);
    auto b = parse(c.b);
    // Both results are dereferenced below, so a failed parse has to stop the test here.
    ASSERT_TRUE(a.ok() && b.ok()) << c.a << " / " << c.b;
    EXPECT_EQ(same_as_page_reads(*a, *b), c.same) << c.a << " / " << c.b;
    // The swapped call checks that the comparison is symmetric, for instance when only one side
    // has an extra member.
    EXPECT_EQ(same_as_page_reads(*b, *a), c.same) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace mirvane::json
