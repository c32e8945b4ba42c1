#include "codec/siphash.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace mirvane::codec {
namespace {

std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), std::uint8_t{0});
  return v;
}

// The reference vectors of the SipHash paper (key 00..0f, message 00..n-1) check the round
// function, the block loop and the length byte shared by both variants.
TEST(SipHash, ReferenceVectorsOfTheOriginalVariant) {
  SipKey key;
  std::iota(key.begin(), key.end(), std::uint8_t{0});
  EXPECT_EQ(siphash24(key, counting(0)), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(siphash24(key, counting(15)), 0xa129ca6149be45e5ULL);
}

// Expected values from CPython 3.11, whose bytes hash is SipHash-1-3 and uses an all-zero key
// under PYTHONHASHSEED=0: `hash(bytes(range(n))) & (2**64-1)`.
TEST(SipHash, OneThreeVariantWithZeroKeyAcrossBlockBoundaries) {
  const SipKey zero{};
  const struct {
    std::size_t n;
    std::uint64_t want;
  } cases[] = {
      {1, 0x68a914128e01e473ULL},  {7, 0x2f098ab0c751325aULL},  {8, 0xead411e67ebe2eeaULL},
      {9, 0x75927f9d95124362ULL},  {15, 0xf30eb725bb91c9eaULL}, {16, 0x8972188433a5c5b7ULL},
      {17, 0x4883c49a2c009c1dULL}, {63, 0x385d3e39e5f37359ULL},
  };
  for (const auto& c : cases) EXPECT_EQ(siphash13(zero, counting(c.n)), c.want) << c.n;
}

// Names on disk and frame headers keep their length: the leading zeros are written.
TEST(SipHash, AHashIsWrittenAsSixteenLowerCaseHexDigits) {
  EXPECT_EQ(hash_hex(0), "0000000000000000");
  EXPECT_EQ(hash_hex(0x726fdb47dd0e0e31ULL), "726fdb47dd0e0e31");
  EXPECT_EQ(hash_hex(0xABULL), "00000000000000ab");
  EXPECT_EQ(hash_hex(~0ULL), "ffffffffffffffff");
}

}  // namespace
}  // namespace mirvane::codec
