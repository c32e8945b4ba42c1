// Window and monitor geometry as the shell's window commands take and answer it, over plain
// structs (no GTK), so the rules the front end's placement depends on are tested without a
// display.
//
// GTK places windows in logical pixels; pages see physical ones. physical = logical × scale
// factor, rounded to the nearest integer with halves going up; a value a page gives in physical
// pixels becomes logical as physical / scale, rounded the same way. A monitor holds the points
// from its left and top edges (included) to its right and bottom edges (excluded), in physical
// pixels.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "json/write.h"

namespace mirvane::shell {

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct Monitor {
  std::string name;     // the model the display reports; may be empty
  double scale = 1.0;   // its scale factor
  Rect logical;         // where it lies, in logical pixels
};

// floor(v + 0.5), limited to the int range (NaN gives 0).
int round_half_up(double v);

int to_physical(int logical, double scale);
Point to_physical(Point logical, double scale);
Size to_physical(Size logical, double scale);
Rect physical_rect(const Monitor& m);

// A position or size coordinate a page gives, in logical pixels, or in physical ones when
// `physical` is true, as the whole logical pixels GTK takes.
int logical_from_page(double value, bool physical, double scale);

// The first monitor whose physical rectangle holds the physical point, or nullopt.
std::optional<std::size_t> monitor_at(std::span<const Monitor> monitors, double x, double y);

// Where a box of the shell (a message box, a question, a file chooser) comes up so that it covers
// none of `keep_off` (the dock): `box` itself when it covers none; else, of the places beside one
// of them (below, above, right of, left of it, `gap` apart, as far inside `area` as the box fits)
// that cover none, the nearest, one where the box keeps its size before any where it must be smaller; `box` again
// when there is no such place. A box is made smaller only down to `least` (its size for a box
// that cannot be resized). Empty rectangles are never covered. Logical pixels.
Rect place_box_clear_of(Rect box, Size least, std::span<const Rect> keep_off, Rect area, int gap);

// The reply forms: {"x","y"}, {"width","height"}, and a monitor as
// {"name", "scaleFactor", "position": {x, y}, "size": {width, height}} in physical pixels.
// Whole scale factors are written as integers, as every number the shell answers that is whole.
void write_point(json::Writer& w, Point p);
void write_size(json::Writer& w, Size s);
void write_monitor(json::Writer& w, const Monitor& m);
void write_number(json::Writer& w, double v);

}  // namespace mirvane::shell
