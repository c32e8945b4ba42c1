#include "shell/portable/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace mirvane::shell {

int round_half_up(double v) {
  const double r = std::floor(v + 0.5);
  if (std::isnan(r)) return 0;
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(r);
}

int to_physical(int logical, double scale) {
  return round_half_up(static_cast<double>(logical) * scale);
}

Point to_physical(Point logical, double scale) {
  return {to_physical(logical.x, scale), to_physical(logical.y, scale)};
}

Size to_physical(Size logical, double scale) {
  return {to_physical(logical.width, scale), to_physical(logical.height, scale)};
}

Rect physical_rect(const Monitor& m) {
  return {to_physical(m.logical.x, m.scale), to_physical(m.logical.y, m.scale),
          to_physical(m.logical.width, m.scale), to_physical(m.logical.height, m.scale)};
}

int logical_from_page(double value, bool physical, double scale) {
  return round_half_up(physical ? value / scale : value);
}

std::optional<std::size_t> monitor_at(std::span<const Monitor> monitors, double x, double y) {
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const Rect r = physical_rect(monitors[i]);
    // In 64 bits: a monitor at the far end of the int range must not wrap around.
    const double right = static_cast<double>(r.x) + r.width;
    const double bottom = static_cast<double>(r.y) + r.height;
    if (x >= r.x && x < right && y >= r.y && y < bottom) return i;
  }
  return std::nullopt;
}

namespace {

bool overlap(const Rect& a, const Rect& b) {
  if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return false;
  // In 64 bits: edges near the int range's ends must not wrap around.
  const auto end = [](int from, int length) { return static_cast<long long>(from) + length; };
  return a.x < end(b.x, b.width) && b.x < end(a.x, a.width) && a.y < end(b.y, b.height) &&
         b.y < end(a.y, a.height);
}

// `from` moved as little as it must for `length` to fit between `low` and `high` (`low` when it
// cannot).
int clamp_into(int from, int length, int low, int high) {
  return std::max(low, std::min(from, high - length));
}

}  // namespace

Rect place_box_clear_of(Rect box, Size least, std::span<const Rect> keep_off, Rect area, int gap) {
  const auto covers_any = [&](const Rect& r) {
    return std::any_of(keep_off.begin(), keep_off.end(), [&](const Rect& k) { return overlap(r, k); });
  };
  if (!covers_any(box)) return box;
  const int left = area.x, top = area.y, right = area.x + area.width, bottom = area.y + area.height;

  std::optional<Rect> best;
  long long best_cost = 0;
  const auto consider = [&](Rect r) {
    if (r.width <= 0 || r.height <= 0) return;
    if (r.width < std::min(least.width, box.width) || r.height < std::min(least.height, box.height)) return;
    if (covers_any(r)) return;
    // Made smaller weighs more than any move across the screen.
    const bool smaller = r.width < box.width || r.height < box.height;
    const long long cost = (smaller ? (1LL << 40) : 0) + std::llabs(static_cast<long long>(r.x) - box.x) +
                           std::llabs(static_cast<long long>(r.y) - box.y);
    if (!best || cost < best_cost) {
      best = r;
      best_cost = cost;
    }
  };
  for (const Rect& k : keep_off) {
    if (k.width <= 0 || k.height <= 0) continue;
    const int x = clamp_into(box.x, box.width, left, right);
    const int y = clamp_into(box.y, box.height, top, bottom);
    const int below = k.y + k.height + gap, above = k.y - gap;
    const int beyond = k.x + k.width + gap, before = k.x - gap;
    const int tall_below = std::min(box.height, bottom - below);
    const int tall_above = std::min(box.height, above - top);
    const int wide_right = std::min(box.width, right - beyond);
    const int wide_left = std::min(box.width, before - left);
    consider({x, below, box.width, tall_below});
    consider({x, above - tall_above, box.width, tall_above});
    consider({beyond, y, wide_right, box.height});
    consider({before - wide_left, y, wide_left, box.height});
  }
  return best.value_or(box);
}

void write_number(json::Writer& w, double v) {
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15) {
    w.integer(static_cast<std::int64_t>(v));
  } else {
    w.real(v);
  }
}

void write_point(json::Writer& w, Point p) {
  w.begin_object();
  w.key("x");
  w.integer(p.x);
  w.key("y");
  w.integer(p.y);
  w.end_object();
}

void write_size(json::Writer& w, Size s) {
  w.begin_object();
  w.key("width");
  w.integer(s.width);
  w.key("height");
  w.integer(s.height);
  w.end_object();
}

void write_monitor(json::Writer& w, const Monitor& m) {
  const Rect r = physical_rect(m);
  w.begin_object();
  w.key("name");
  w.string(m.name);
  w.key("scaleFactor");
  write_number(w, m.scale);
  w.key("position");
  write_point(w, {r.x, r.y});
  w.key("size");
  write_size(w, {r.width, r.height});
  w.end_object();
}

}  // namespace mirvane::shell
