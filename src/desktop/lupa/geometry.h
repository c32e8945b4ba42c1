// The magnifier's arithmetic: lens sizes for a zoom, the point the lens follows, when it hides
// near the caller, where it sits beside the pointer, the wheel steps, the overlay's input region,
// the deadline and the colour text. Pure functions of their arguments, safe on any thread; none
// fails. Every division rounds down (all operands are non-negative where one happens).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mirvane::desktop::lupa {

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Point&) const = default;
};

// Edges as left, top, right, bottom; right and bottom are exclusive.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool operator==(const Rect&) const = default;
  bool empty() const { return right <= left || bottom <= top; }
  bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool overlaps(const Rect& o) const {
    return !empty() && !o.empty() && left < o.right && o.left < right && top < o.bottom &&
           o.top < bottom;
  }
};

// The virtual screen as origin and size (on X11 the root window: origin (0, 0)).
struct ScreenArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  Rect rect() const { return {x, y, x + width, y + height}; }
};

inline constexpr std::int32_t kZoomMin = 100;
inline constexpr std::int32_t kZoomMax = 300;
inline constexpr std::int32_t kLensSurfaceSide = 444;  // the lens at the largest zoom
inline constexpr std::uint64_t kSessionLifetimeMs = 600000;
inline constexpr std::uint64_t kPenSampleMaxAgeMs = 120;
inline constexpr std::uint64_t kFlashMs = 180;
inline constexpr std::int32_t kHideMargin = 6;
inline constexpr std::int32_t kLensOffset = 27;

// Sizes of one lens frame for a zoom in percent (100..300).
struct LensGeometry {
  std::int32_t q;     // side of the lens square
  std::int32_t d;     // side of the magnified picture, drawn at (7, 7)
  std::int32_t s;     // side of the sampled square of screen pixels (odd)
  std::int32_t r;     // reach of the sampled square on each side of the point (s = 2r + 1)
  std::int32_t c;     // centre of the lens
  std::int32_t cell;  // size of one magnified screen pixel
  std::int32_t h;     // half cell
  std::int32_t w;     // crosshair arm length from the centre
  bool operator==(const LensGeometry&) const = default;
};
LensGeometry lens_geometry(std::int32_t zoom);

// The zoom after a wheel turn of `delta` (120 per notch): 25 per notch, rounded toward zero,
// kept within 100..300.
std::int32_t wheel_zoom(std::int32_t zoom, std::int32_t delta);

// A pen or touch position with the time it was seen; time 0 means no sample.
struct PointerSample {
  Point pos;
  std::uint64_t time_ms = 0;
};

// The point the lens follows this step: a pen sample younger than 120 ms, else the last point
// while the cursor stands still, else the cursor. Stores the cursor in `last_cursor` and the
// chosen point in `last_point`.
Point choose_point(std::optional<Point>& last_cursor, std::optional<Point>& last_point,
                   const PointerSample& sample, Point cursor, std::uint64_t now_ms);

// True when the lens hides because the point is within 6 px of the caller's rectangle
// (an all-zero rectangle never hides it).
bool hides_near(const Rect& exclusion, Point p);

// The point limited to the screen; an empty screen leaves it as it is.
Point clamp_to_screen(Point p, const ScreenArea& screen);

// The monitor that holds the point, else the nearest one; the screen when there is none.
Rect monitor_for(Point p, std::span<const Rect> monitors, const ScreenArea& screen);

// Top-left corner of a lens of side q for the clamped point s: 27 px right of and below it,
// flipped to the other side where it would leave the monitor, then held inside the monitor.
Point place_lens(Point s, std::int32_t q, const Rect& monitor);

// The overlay's input region in overlay coordinates: the whole screen minus the caller's
// rectangle, as at most four non-overlapping bands (top, left, right, bottom), in y-x order.
std::vector<Rect> overlay_input_region(const Rect& exclusion, const ScreenArea& screen);

// True once the wall clock is strictly past the deadline.
inline bool deadline_passed(std::uint64_t deadline_ms, std::uint64_t now_ms) {
  return now_ms > deadline_ms;
}

// "#RRGGBB" in upper case for 0xRRGGBB.
std::string hex_colour(std::uint32_t rgb);

// The system wall clock in whole milliseconds since the Unix epoch; earlier reads as 0.
std::uint64_t wall_clock_ms();

}  // namespace mirvane::desktop::lupa
