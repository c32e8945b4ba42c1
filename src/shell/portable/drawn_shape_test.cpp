/*
 * Draws small pictures from text and compares the rectangles found in them with expected lists.
 * picture() turns the characters into 32-bit pixels whose alpha lies at or around the threshold,
 * and the table test passes the result to drawn_shape with a scale and an optional row padding. A
 * second test covers the arguments that must give no shape.
 */
#include "shell/portable/drawn_shape.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace mirvane::shell {
namespace {

// A picture from rows of text: '#' opaque, 'o' just drawn (kDrawnAlpha), '+' a faint fringe
// below it, '.' clear. Each row is padded with `pad` opaque pixels past the width: bytes of the
// stride that are no pixels of the picture.
struct Picture {
  int width = 0, height = 0, stride = 0;
  std::vector<std::uint8_t> bytes;
};

Picture picture(const std::vector<std::string>& rows, int pad = 0) {
  Picture p;
  p.height = static_cast<int>(rows.size());
  // The check on height keeps rows[0] from being read when there are no rows.
  p.width = p.height ? static_cast<int>(rows[0].size()) : 0;
  p.stride = (p.width + pad) * 4;
  p.bytes.resize(static_cast<std::size_t>(p.stride) * static_cast<std::size_t>(p.height));
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width + pad; ++x) {
      // The padding is opaque on purpose: a scan that ran past the width would find drawn pixels
      // there and change the shape.
      const char c = x < p.width ? rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] : '#';
      const std::uint32_t a = c == '#' ? 255 : c == 'o' ? kDrawnAlpha : c == '+' ? kDrawnAlpha - 1 : 0;
      // The colour bytes are 0x33, 0x66 and 0x99, all above kDrawnAlpha, so taking one of them for
      // the alpha would make the faint '+' pixel (alpha 31) count as drawn.
      const std::uint32_t px = a << 24 | (a ? 0x00336699u : 0u);
      std::memcpy(&p.bytes[static_cast<std::size_t>(y * p.stride + x * 4)], &px, 4);
    }
  }
  return p;
}

struct Case {
  const char* what;
  std::vector<std::string> rows;
  int scale;
  int pad;
  std::vector<ShapeRect> shape;
};

TEST(DrawnShape, FollowsWhatIsDrawnBandByBand) {
  // In the scale 2 case the 5 × 5 picture has 3 × 3 cells. The pixel at x 3, y 1 falls in cell (1,
  // 0), the one at x 4, y 3 in cell (2, 1), and the one at x 0, y 4 in cell (0, 2).
  const std::vector<Case> cases = {
      {"nothing drawn", {"....", "....", "...."}, 1, 0, {}},
      {"rows alike make one band",
       {"......", ".###..", ".###..", "......"}, 1, 0, {{1, 1, 3, 2}}},
      {"a row that differs starts a band; two runs in a row",
       {"##..##", "##..##", ".####.", "......"}, 1, 0, {{0, 0, 2, 2}, {4, 0, 2, 2}, {1, 2, 4, 1}}},
      {"the faint fringe takes no clicks, the least drawn pixel does",
       {"+o#+", "++++"}, 1, 0, {{1, 0, 2, 1}}},
      {"a drawn cell is any of its pixels; the last cells may be partial",
       {".....", "...#.", ".....", "....#", "#...."}, 2, 0, {{1, 0, 1, 1}, {2, 1, 1, 1}, {0, 2, 1, 1}}},
      {"the bytes of the stride past the width are no pixels",
       {"#..", "#.."}, 1, 3, {{0, 0, 1, 2}}},
  };
  for (const Case& c : cases) {
    const Picture p = picture(c.rows, c.pad);
    EXPECT_EQ(drawn_shape(p.bytes.data(), p.width, p.height, p.stride, c.scale), c.shape) << c.what;
  }
}

TEST(DrawnShape, NoShapeWithoutAPicture) {
  // Both pixels are opaque, so an empty answer must come from the argument check and not from the
  // picture.
  const Picture p = picture({"##"});
  EXPECT_TRUE(drawn_shape(nullptr, 2, 1, 8).empty());
  EXPECT_TRUE(drawn_shape(p.bytes.data(), 0, 1, 8).empty());
  // Scale 0 has to be turned away before the cell counts are worked out, as they divide by it.
  EXPECT_TRUE(drawn_shape(p.bytes.data(), 2, 1, 8, 0).empty());
}

}  // namespace
}  // namespace mirvane::shell
