/*
 * Checks the reading of Range headers and the Content-Range texts. A table runs header values
 * against a fixed size of 1000 bytes, so that 999 is the last valid position; a second test
 * repeats the idea for an empty file, where no position is valid.
 */
#include "shell/portable/range.h"

#include <gtest/gtest.h>

namespace mirvane::shell {
namespace {

TEST(ParseRange, SingleRangesAgainstAThousandBytes) {
  struct Case {
    std::optional<std::string_view> header;
    RangeKind kind;
    // Left at zero in the rows that are not Partial, whose positions are not compared.
    std::uint64_t first = 0, last = 0;
  };
  const Case cases[] = {
      {std::nullopt, RangeKind::Whole},
      {"bytes=0-499", RangeKind::Partial, 0, 499},
      {"bytes=500-", RangeKind::Partial, 500, 999},
      {"bytes=-200", RangeKind::Partial, 800, 999},
      {"bytes=-5000", RangeKind::Partial, 0, 999},    // suffix longer than the file
      {"bytes=900-5000", RangeKind::Partial, 900, 999},  // last cut to the end
      {"bytes=999-999", RangeKind::Partial, 999, 999},
      {"Bytes = 10-20 ", RangeKind::Partial, 10, 20},
      {"bytes=1000-", RangeKind::Unsatisfiable},
      {"bytes=1000-2000", RangeKind::Unsatisfiable},
      {"bytes=-0", RangeKind::Unsatisfiable},
      {"bytes=5-3", RangeKind::Whole},  // invalid: ignored
      {"bytes=0-1,5-6", RangeKind::Whole},
      {"items=0-1", RangeKind::Whole},
      {"bytes=", RangeKind::Whole},
      {"bytes=-", RangeKind::Whole},
      {"bytes=a-b", RangeKind::Whole},
      {"bytes=+1-2", RangeKind::Whole},
      {"bytes=1", RangeKind::Whole},
      {"bytes=99999999999999999999999-", RangeKind::Whole},
  };
  for (const auto& c : cases) {
    const auto got = parse_range(c.header, 1000);
    EXPECT_EQ(got.kind, c.kind) << c.header.value_or("(none)");
    // A wrong kind has been reported above, and its positions would mean nothing. The rows of kind
    // Partial all have a header, so it can be dereferenced below.
    if (c.kind == RangeKind::Partial && got.kind == RangeKind::Partial) {
      EXPECT_EQ(got.range.first, c.first) << *c.header;
      EXPECT_EQ(got.range.last, c.last) << *c.header;
    }
  }
}

TEST(ParseRange, AnEmptyFileSatisfiesNoRange) {
  // Position 0 is already at the end when the size is 0.
  EXPECT_EQ(parse_range("bytes=0-", 0).kind, RangeKind::Unsatisfiable);
  EXPECT_EQ(parse_range("bytes=-10", 0).kind, RangeKind::Unsatisfiable);
  EXPECT_EQ(parse_range(std::nullopt, 0).kind, RangeKind::Whole);
}

TEST(ContentRange, HeaderTexts) {
  EXPECT_EQ(content_range({500, 999}, 1000), "bytes 500-999/1000");
  // The outer parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ((ByteRange{500, 999}.length()), 500u);
  EXPECT_EQ(unsatisfied_content_range(1000), "bytes */1000");
}

}  // namespace
}  // namespace mirvane::shell
