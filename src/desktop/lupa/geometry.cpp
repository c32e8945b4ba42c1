/*
 * Turns zoom, pointer, monitor and screen values into the numbers that size, place and hide the
 * lens. The functions keep no state of their own; what carries over from one step to the next is
 * the pair of optionals the caller hands to choose_point. monitor_for supplies the rectangle that
 * place_lens works in. Several sums are widened to 64 bits and narrowed only after clamping, so
 * coordinates near the 32-bit limits do not wrap.
 */
#include "desktop/lupa/geometry.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

#include "records/replies.h"

namespace mirvane::desktop::lupa {

LensGeometry lens_geometry(std::int32_t zoom) {
  const std::int32_t z = std::clamp(zoom, kZoomMin, kZoomMax);
  LensGeometry g{};
  g.q = 148 * z / 100;
  g.d = g.q - 14;
  // Setting the low bit gives the square a middle pixel: at zoom 125, 13 * 125 / 100 is 16 and
  // becomes 17, while r is 8, so s = 2r + 1 holds.
  g.s = (13 * z / 100) | 1;
  g.r = 13 * z / 200;
  g.c = 148 * z / 200;
  g.cell = g.d / g.s;
  g.h = g.cell / 2;
  g.w = 18 * g.d / 134;
  return g;
}

std::int32_t wheel_zoom(std::int32_t zoom, std::int32_t delta) {
  // A delta of 30 gives 750 / 120 = 6; a delta of 4 gives 0 and leaves the zoom unchanged.
  const std::int64_t step = static_cast<std::int64_t>(delta) * 25 / 120;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(zoom + step, kZoomMin, kZoomMax));
}

Point choose_point(std::optional<Point>& last_cursor, std::optional<Point>& last_point,
                   const PointerSample& sample, Point cursor, std::uint64_t now_ms) {
  // Must be read before last_cursor is overwritten. An empty last_cursor counts as moved.
  const bool moved = !last_cursor || *last_cursor != cursor;
  last_cursor = cursor;
  Point p = cursor;
  // A sample stamped later than now (the clock was set back) counts as fresh.
  const std::uint64_t age = now_ms > sample.time_ms ? now_ms - sample.time_ms : 0;
  if (sample.time_ms != 0 && age < kPenSampleMaxAgeMs) {
    p = sample.pos;
  } else if (!moved && last_point) {
    p = *last_point;
  }
  // Storing a pen point here is what holds the lens in place once the sample is stale.
  last_point = p;
  return p;
}

bool hides_near(const Rect& e, Point p) {
  if (e.left == 0 && e.top == 0 && e.right == 0 && e.bottom == 0) return false;
  const std::int64_t x = p.x, y = p.y;
  return std::int64_t{e.left} - kHideMargin <= x && x < std::int64_t{e.right} + kHideMargin &&
         std::int64_t{e.top} - kHideMargin <= y && y < std::int64_t{e.bottom} + kHideMargin;
}

Point clamp_to_screen(Point p, const ScreenArea& s) {
  // std::clamp requires low <= high, which an empty screen would break.
  if (s.width <= 0 || s.height <= 0) return p;
  return {std::clamp(p.x, s.x, s.x + s.width - 1), std::clamp(p.y, s.y, s.y + s.height - 1)};
}

namespace {

std::int64_t axis_gap(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  if (v < lo) return lo - v;
  // hi is exclusive, so v == hi is already one pixel outside.
  if (v >= hi) return v - hi + 1;
  return 0;
}

std::int32_t place_axis(std::int32_t s, std::int32_t q, std::int32_t lo, std::int32_t hi) {
  std::int64_t v = std::int64_t{s} + kLensOffset;
  // With s = 1800, q = 148 and hi = 1920, 1827 + 148 passes hi, so v becomes 1800 - 148 - 27 =
  // 1625.
  if (v + q > hi) v = std::int64_t{s} - q - kLensOffset;
  if (v < lo) return lo;
  return static_cast<std::int32_t>(std::min<std::int64_t>(v, std::max<std::int64_t>(lo, hi - q)));
}

}  // namespace

Rect monitor_for(Point p, std::span<const Rect> monitors, const ScreenArea& screen) {
  const Rect* best = nullptr;
  std::int64_t best_gap = std::numeric_limits<std::int64_t>::max();
  for (const Rect& m : monitors) {
    if (m.empty()) continue;
    const std::int64_t dx = axis_gap(p.x, m.left, m.right);
    const std::int64_t dy = axis_gap(p.y, m.top, m.bottom);
    const std::int64_t gap = dx * dx + dy * dy;
    // The strict comparison keeps the earlier monitor on a tie.
    if (gap < best_gap) {
      best_gap = gap;
      best = &m;
    }
  }
  return best ? *best : screen.rect();
}

Point place_lens(Point s, std::int32_t q, const Rect& m) {
  return {place_axis(s.x, q, m.left, m.right), place_axis(s.y, q, m.top, m.bottom)};
}

std::vector<Rect> overlay_input_region(const Rect& e, const ScreenArea& screen) {
  const std::int32_t w = std::max(screen.width, 0), h = std::max(screen.height, 0);
  auto to_overlay = [](std::int64_t v, std::int64_t origin, std::int32_t limit) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v - origin, 0, limit));
  };
  const Rect hole{to_overlay(e.left, screen.x, w), to_overlay(e.top, screen.y, h),
                  to_overlay(e.right, screen.x, w), to_overlay(e.bottom, screen.y, h)};
  std::vector<Rect> bands;
  if (w == 0 || h == 0) return bands;
  // A rectangle wholly off the screen is clamped to an empty hole too, so the overlay then takes
  // input everywhere.
  if (hole.empty()) {
    bands.push_back({0, 0, w, h});
    return bands;
  }
  // The side bands span only the hole's rows, which keeps them clear of the top and bottom bands.
  const Rect candidates[] = {
      {0, 0, w, hole.top},
      {0, hole.top, hole.left, hole.bottom},
      {hole.right, hole.top, w, hole.bottom},
      {0, hole.bottom, w, h},
  };
  for (const Rect& r : candidates) {
    if (!r.empty()) bands.push_back(r);
  }
  return bands;
}

std::string hex_colour(std::uint32_t rgb) {
  return records::lupa_hex(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                           static_cast<std::uint8_t>(rgb));
}

std::uint64_t wall_clock_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A negative count cast to unsigned would become huge and look past almost any deadline.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace mirvane::desktop::lupa
