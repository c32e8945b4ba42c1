/*
 * Pins the lens arithmetic to literal inputs and results, largely at the boundaries where an
 * answer changes. The functions are called directly and time is passed in as a plain number, so
 * age and deadline limits are tested to the millisecond without waiting. The choose_point tests
 * supply its two optionals themselves, because those are its only memory between calls.
 */
#include "desktop/lupa/geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace mirvane::desktop::lupa {
namespace {

TEST(LensGeometry, SizesForEachZoom) {
  struct Case {
    std::int32_t zoom;
    LensGeometry want;
  };
  // Zoom 125 is where the rounding shows: the centre is 92 rather than 92.5, and the arm is 18 *
  // 171 / 134 = 22.
  const Case cases[] = {
      {100, {148, 134, 13, 6, 74, 10, 5, 18}},
      {200, {296, 282, 27, 13, 148, 10, 5, 37}},
      {300, {444, 430, 39, 19, 222, 11, 5, 57}},
      {125, {185, 171, 17, 8, 92, 10, 5, 22}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    const LensGeometry g = lens_geometry(c.zoom);
    EXPECT_EQ(g, c.want);
    // Checked apart from the table, so the point's pixel must stay in the middle of the sampled
    // square even if the expected sizes are edited.
    EXPECT_EQ(g.s, 2 * g.r + 1);
  }
}

TEST(WheelZoom, StepsOf25PerNotchWithinBounds) {
  struct Case {
    std::int32_t zoom, delta, want;
  };
  // The -30 case tells rounding toward zero from rounding down: -750 / 120 gives -6 and so 194,
  // where rounding down would give 193.
  const Case cases[] = {
      {300, 120, 300}, {100, -120, 100}, {290, 120, 300}, {100, 30, 106},
      {100, 4, 100},   {200, -120, 175}, {200, -30, 194}, {100, 240, 150},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wheel_zoom(c.zoom, c.delta), c.want) << c.zoom << " " << c.delta;
  }
}

TEST(ChoosePoint, PenSampleYoungerThan120msWins) {
  const Point pen{500, 600}, cursor{10, 20};
  // 119 is the oldest age that still counts as fresh. The optionals are declared inside the loop
  // so that each age starts without memory.
  for (std::uint64_t age : {0u, 119u}) {
    std::optional<Point> last_cursor, last_point;
    EXPECT_EQ(choose_point(last_cursor, last_point, {pen, 10000}, cursor, 10000 + age), pen);
    EXPECT_EQ(last_point, pen);
    EXPECT_EQ(last_cursor, cursor);
  }
  // A sample stamped after now (the clock went back) counts as new.
  std::optional<Point> last_cursor, last_point;
  EXPECT_EQ(choose_point(last_cursor, last_point, {pen, 10050}, cursor, 10000), pen);
}

// The first three calls share one pair of optionals and depend on their order: the first stores
// the pen point that the second falls back on, and the third differs from the stored cursor by one
// pixel.
TEST(ChoosePoint, StaleSampleFallsBackToLastPointUntilCursorMoves) {
  const Point pen{500, 600}, cursor{10, 20};
  std::optional<Point> last_cursor, last_point;
  // Fresh pen: the lens follows it.
  EXPECT_EQ(choose_point(last_cursor, last_point, {pen, 1000}, cursor, 1100), pen);
  // 120 ms old, cursor still: the last point stays.
  EXPECT_EQ(choose_point(last_cursor, last_point, {pen, 1000}, cursor, 1120), pen);
  // The cursor moves: it wins.
  EXPECT_EQ(choose_point(last_cursor, last_point, {pen, 1000}, {11, 20}, 1136), (Point{11, 20}));
  // No sample and no memory: the cursor.
  std::optional<Point> c2, p2;
  // The empty sample has time 0. Read as a real time it would be only 5 ms old and would win, so
  // this also covers the no-sample check.
  EXPECT_EQ(choose_point(c2, p2, {}, cursor, 5), cursor);
}

TEST(HidesNear, SixPixelBandAroundCallersRectangle) {
  const Rect rect{100, 50, 400, 250};
  struct Case {
    Point p;
    bool hides;
  };
  // The cases pair the last point that hides with the first that does not, once for each edge, and
  // end with a point inside.
  const Case cases[] = {
      {{405, 100}, true}, {{406, 100}, false}, {{94, 100}, true},  {{93, 100}, false},
      {{200, 44}, true},  {{200, 43}, false},  {{200, 255}, true}, {{200, 256}, false},
      {{250, 150}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hides_near(rect, c.p), c.hides) << c.p.x << "," << c.p.y;
  }
  // Both points lie within the margin of a rectangle at the origin, so they would hide the lens
  // without the all-zero exception.
  EXPECT_FALSE(hides_near({0, 0, 0, 0}, {0, 0}));
  EXPECT_FALSE(hides_near({0, 0, 0, 0}, {3, 3}));
}

TEST(PlaceLens, BesidePointerFlippedOrHeldInMonitor) {
  const Rect monitor{0, 0, 1920, 1080};
  struct Case {
    Point s;
    std::int32_t q;
    Rect monitor;
    Point want;
  };
  // Each axis is decided alone: in the second case x stays to the right at 37 while y flips to
  // 1070 - 148 - 27 = 895.
  const Case cases[] = {
      {{1800, 500}, 148, monitor, {1625, 527}},
      {{10, 1070}, 148, monitor, {37, 895}},
      {{500, 500}, 148, monitor, {527, 527}},
      {{1919, 1079}, 444, monitor, {1448, 608}},
      // A monitor smaller than the lens: held at its left and top edges.
      {{50, 50}, 148, {0, 0, 100, 100}, {0, 0}},
      // A second monitor to the right.
      {{3800, 20}, 148, {1920, 0, 3840, 1080}, {3625, 47}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(place_lens(c.s, c.q, c.monitor), c.want) << c.s.x << "," << c.s.y;
  }
}

TEST(MonitorFor, HoldingElseNearestElseScreen) {
  // The two monitors differ in height, which leaves a gap. (3000, 100) is 100 rows above the
  // second and 1081 columns past the first, so the squared gaps are 10000 and 1168561.
  const std::vector<Rect> monitors{{0, 0, 1920, 1080}, {1920, 200, 3200, 1000}};
  const ScreenArea screen{0, 0, 3200, 1080};
  EXPECT_EQ(monitor_for({100, 100}, monitors, screen), monitors[0]);
  EXPECT_EQ(monitor_for({2000, 500}, monitors, screen), monitors[1]);
  // In the gap above the second monitor, nearer to it than to the first.
  EXPECT_EQ(monitor_for({3000, 100}, monitors, screen), monitors[1]);
  EXPECT_EQ(monitor_for({5, 5}, {}, screen), screen.rect());
}

TEST(ClampToScreen, HeldInsideAndEmptyScreenLeavesPoint) {
  const ScreenArea screen{-1920, 0, 3840, 1080};
  // The far edge is exclusive, so y stops at 1079 and not at 1080.
  EXPECT_EQ(clamp_to_screen({-5000, 2000}, screen), (Point{-1920, 1079}));
  EXPECT_EQ(clamp_to_screen({1919, -3}, screen), (Point{1919, 0}));
  EXPECT_EQ(clamp_to_screen({7, 8}, {0, 0, 0, 0}), (Point{7, 8}));
}

TEST(OverlayInputRegion, LeavesCallersRectangleOutInOverlayCoordinates) {
  // Virtual screen from (-1920, 0): the screen rectangle (100, 50)-(400, 250) is
  // (2020, 50)-(2320, 250) in the overlay.
  const ScreenArea screen{-1920, 0, 3840, 1080};
  // Comparing vectors checks the order of the bands as well as their extents.
  const std::vector<Rect> want{
      {0, 0, 3840, 50}, {0, 50, 2020, 250}, {2320, 50, 3840, 250}, {0, 250, 3840, 1080}};
  EXPECT_EQ(overlay_input_region({100, 50, 400, 250}, screen), want);

  // With the origin at (0, 0) only the cutting matters: the last rectangle below becomes (1800,
  // 0)-(1920, 100), so its top and right bands are empty and two remain.
  const ScreenArea plain{0, 0, 1920, 1080};
  EXPECT_EQ(overlay_input_region({0, 0, 0, 0}, plain), (std::vector<Rect>{{0, 0, 1920, 1080}}));
  // A rectangle past the corner is cut at the screen's edges.
  EXPECT_EQ(overlay_input_region({1800, -40, 2100, 100}, plain),
            (std::vector<Rect>{{0, 0, 1800, 100}, {0, 100, 1920, 1080}}));
}

TEST(HexColour, UpperCaseTwoDigitsEach) {
  EXPECT_EQ(hex_colour(0x0AABFF), "#0AABFF");
  EXPECT_EQ(hex_colour(0xFF8000), "#FF8000");
  // Small channel values must keep their leading zeros.
  EXPECT_EQ(hex_colour(0x00000A), "#00000A");
  EXPECT_EQ(hex_colour(0x000000), "#000000");
}

TEST(Deadline, StrictlyLater) {
  // A time equal to the deadline is still within it.
  EXPECT_FALSE(deadline_passed(600000, 600000));
  EXPECT_TRUE(deadline_passed(600000, 600001));
}

}  // namespace
}  // namespace mirvane::desktop::lupa
