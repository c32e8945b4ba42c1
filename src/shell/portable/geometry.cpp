#include "shell/portable/geometry.h"

#include <cmath>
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
