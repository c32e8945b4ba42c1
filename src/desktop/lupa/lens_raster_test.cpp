#include "desktop/lupa/lens_raster.h"

#include <gtest/gtest.h>

#include <vector>

namespace mirvane::desktop::lupa {
namespace {

constexpr std::uint32_t opaque(std::uint32_t rgb) { return 0xFF000000u | rgb; }

// A sampled square whose every pixel has its own colour, so the zoom's mapping shows.
std::vector<std::uint32_t> numbered_source(std::int32_t zoom) {
  const LensGeometry g = lens_geometry(zoom);
  std::vector<std::uint32_t> src(static_cast<std::size_t>(g.s) * g.s);
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = 0x400000u + static_cast<std::uint32_t>(i) * 0x101u;
  return src;
}

struct ZoomOneHundred : ::testing::Test {
  void draw(bool once, bool flash, std::optional<std::uint32_t> swatch) {
    src = numbered_source(100);
    surface.draw({100, once, flash, swatch}, src);
  }
  std::uint32_t source_at(std::int32_t col, std::int32_t row) const {
    return opaque(src[static_cast<std::size_t>(row) * 13 + col]);
  }
  LensSurface surface;
  std::vector<std::uint32_t> src;
};

TEST_F(ZoomOneHundred, GoldenPixels) {
  draw(false, false, 0x0AABFF);
  struct Case {
    std::int32_t x, y;
    std::uint32_t want;
    const char* what;
  };
  const std::uint32_t bg = opaque(kColourBackground), grid = opaque(kColourGrid),
                      dark = opaque(kColourDark), light = opaque(kColourLight),
                      ring = opaque(kColourRingContinuous), inner = opaque(kColourInnerRing);
  const Case cases[] = {
      // Nearest-neighbour enlargement: destination (7 + i) takes source i * 13 / 134.
      {50, 50, source_at(4, 4), "picture"},
      {30, 60, source_at(2, 5), "picture"},
      {72, 72, source_at(6, 6), "centre cell shows the point"},
      {18, 50, source_at(1, 4), "first column after a grid line"},
      // Grid columns on a row that is no grid line.
      {17, 50, grid, "grid"},   {27, 50, grid, "grid"},   {37, 50, grid, "grid"},
      {48, 50, grid, "grid"},   {58, 50, grid, "grid"},   {99, 50, grid, "grid"},
      {110, 50, grid, "grid"},  {120, 50, grid, "grid"},  {130, 50, grid, "grid"},
      {50, 17, grid, "grid row"},
      // The ring is drawn over the outer edge of the picture.
      {17, 40, ring, "ring over the picture"},
      // Centre-cell outlines (67, 67, 81, 81) dark and (68, 68, 80, 80) white.
      {67, 70, dark, "outer outline"},  {80, 70, dark, "outer outline"},
      {70, 67, dark, "outer outline"},  {70, 80, dark, "outer outline"},
      {68, 70, light, "inner outline"}, {79, 70, light, "inner outline"},
      // Crosshair: white 1-pixel arms on 3-pixel dark strokes.
      {74, 56, light, "up arm start"},  {74, 64, light, "up arm end"},
      {74, 65, dark, "up arm under-stroke"}, {73, 60, dark, "up arm side"},
      {75, 60, dark, "up arm side"},   {74, 55, dark, "up arm cap"},
      {74, 82, light, "down arm start"}, {74, 91, light, "down arm end"},
      {74, 92, dark, "down arm cap"},
      {56, 74, light, "left arm"},     {91, 74, light, "right arm"},
      // Swatch box (37, 107)-(111, 127), colour square (41, 111)-(53, 123), text from (59, 110).
      {37, 107, bg, "swatch box"},     {109, 125, bg, "swatch box"},
      {110, 126, inner, "inner ring over the box corner"},
      {41, 111, opaque(0x0AABFF), "colour square"}, {52, 122, opaque(0x0AABFF), "colour square"},
      {53, 123, bg, "box around the square"},
      {60, 113, light, "'#' top row"}, {59, 113, bg, "'#' gap"},
      // Rings: 3-pixel ring of radius 66, 1-pixel inner ring of radius 64, no flash frame.
      {74, 7, ring, "ring"},  {74, 9, ring, "ring"},  {74, 10, inner, "inner ring"},
      {12, 74, source_at(0, 6), "no flash"},
      {74, 6, bg, "opaque background outside the ring"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(surface.at(c.x, c.y), c.want) << c.what << " at " << c.x << "," << c.y << std::hex
                                            << " got " << surface.at(c.x, c.y);
  }
}

TEST_F(ZoomOneHundred, EdgeAlphaIsPremultiplied) {
  draw(false, false, std::nullopt);
  // Row 74 from the left edge: d = 73.5, 71.5, 70.5, 69.5, 68.5 from the centre (74, 74).
  struct Case {
    std::int32_t x;
    std::uint32_t alpha;
  };
  const Case cases[] = {{0, 11}, {2, 58}, {3, 63}, {4, 191}, {5, 255}};
  for (const Case& c : cases) {
    const std::uint32_t px = surface.at(c.x, 74);
    EXPECT_EQ(px >> 24, c.alpha) << "x=" << c.x;
    // Background #16161B scaled by alpha / 255, rounded down.
    EXPECT_EQ((px >> 16) & 0xFF, 0x16 * c.alpha / 255) << "x=" << c.x;
    EXPECT_EQ(px & 0xFF, 0x1B * c.alpha / 255) << "x=" << c.x;
  }
  EXPECT_EQ(surface.at(0, 0), 0u) << "corner beyond the shadow";
  EXPECT_EQ(surface.at(147, 147), 0u);
}

TEST_F(ZoomOneHundred, SwatchOnlyWithAColour) {
  draw(false, false, std::nullopt);
  // Without a colour the picture shows through where the box would be.
  EXPECT_EQ(surface.at(41, 111), source_at(3, 10));
}

TEST_F(ZoomOneHundred, OneShotRingAndFlashFrame) {
  draw(true, true, 0x0AABFF);
  const std::uint32_t ring = opaque(kColourRingOnce);
  EXPECT_EQ(surface.at(74, 8), ring);
  EXPECT_EQ(surface.at(12, 74), ring) << "flash frame left edge";
  EXPECT_EQ(surface.at(135, 74), ring) << "flash frame right edge";
  EXPECT_EQ(surface.at(74, 12), ring) << "flash frame top edge";
  EXPECT_EQ(surface.at(13, 74), source_at(0, 6)) << "inside the frame";
  // Frame corners lie outside the circle and are not drawn.
  EXPECT_NE(surface.at(12, 12), ring);
}

TEST(LensSurface, LargestZoomFillsTheSurface) {
  LensSurface surface;
  const auto src = numbered_source(300);
  surface.draw({300, false, false, std::nullopt}, src);
  // Q = 444, centre 222, cell 11: the centre cell holds the point's pixel (19, 19).
  EXPECT_EQ(surface.at(222 - 3, 222 - 3), opaque(src[19 * 39 + 19]));
  EXPECT_EQ(surface.at(222, 8), opaque(kColourRingContinuous));
  // Arms of 57: the up arm starts at 222 - 57.
  EXPECT_EQ(surface.at(222, 165), opaque(kColourLight));
  EXPECT_EQ(surface.at(443, 0), 0u);
}

TEST(LensSurface, OpaqueShapeIsTheDiscOfFullAlpha) {
  LensSurface surface;
  const auto spans = surface.opaque_shape(100);
  ASSERT_FALSE(spans.empty());
  // Radius 69 around 74: the middle row spans pixel centres within 69 of the centre.
  const Rect middle = spans[spans.size() / 2];
  EXPECT_EQ(middle.left, 5);
  EXPECT_EQ(middle.right, 143);
  EXPECT_EQ(spans.size(), 138u);
}

}  // namespace
}  // namespace mirvane::desktop::lupa
