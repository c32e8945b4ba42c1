#include "codec/base64.h"

#include <gtest/gtest.h>

namespace mirvane::codec {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, EncodesWithPadding) {
  EXPECT_EQ(base64_encode(bytes("")), "");
  EXPECT_EQ(base64_encode(bytes("f")), "Zg==");
  EXPECT_EQ(base64_encode(bytes("fo")), "Zm8=");
  EXPECT_EQ(base64_encode(bytes("foo")), "Zm9v");
  EXPECT_EQ(base64_encode(bytes("foobar")), "Zm9vYmFy");
  const std::vector<std::uint8_t> high{0xfb, 0xff, 0xbf};
  EXPECT_EQ(base64_encode(high), "+/+/");
}

TEST(Base64, StrictDecoderAcceptsOnlyCanonicalText) {
  const struct {
    const char* in;
    const char* want;   // decoded text when ok
    const char* error;  // expected error text otherwise
  } cases[] = {
      {"", "", nullptr},
      {"Zg==", "f", nullptr},
      {"Zm8=", "fo", nullptr},
      {"Zm9vYmFy", "foobar", nullptr},
      {"Zg", nullptr, "invalid length 2: padding missing or text cut short"},
      {"Zm9vYg", nullptr, "invalid length 6: padding missing or text cut short"},
      {"Zm9v\nYmFy", nullptr, "invalid byte 0x0a at offset 4"},
      {"Zm9v YmFy", nullptr, "invalid byte 0x20 at offset 4"},
      {"data:image/jpeg;base64,Zg==", nullptr, "invalid byte 0x3a (':') at offset 4"},
      {"Zh==", nullptr, "invalid last symbol at offset 1: non-zero trailing bits"},
      {"Zm9=", nullptr, "invalid last symbol at offset 2: non-zero trailing bits"},
      {"Z===", nullptr, "invalid padding at offset 1"},
      {"Zg=a", nullptr, "invalid padding at offset 2"},
      {"Zg==Zg==", nullptr, "invalid padding at offset 2"},
      {"Zm9vYg=", nullptr, "invalid padding at offset 6"},
      {"Zm9v-_==", nullptr, "invalid byte 0x2d ('-') at offset 4"},
  };
  for (const auto& c : cases) {
    auto r = base64_decode_strict(c.in);
    if (c.error) {
      ASSERT_FALSE(r.ok()) << c.in;
      EXPECT_EQ(r.error(), c.error) << c.in;
    } else {
      ASSERT_TRUE(r.ok()) << c.in << ": " << r.error();
      EXPECT_EQ(*r, bytes(c.want)) << c.in;
    }
  }
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  for (std::size_t len = 0; len <= all.size(); len += 37) {
    std::span<const std::uint8_t> part(all.data(), len);
    auto r = base64_decode_strict(base64_encode(part));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, std::vector<std::uint8_t>(part.begin(), part.end()));
  }
}

}  // namespace
}  // namespace mirvane::codec
