// Where a picture of a see-through view has something drawn: the shape a window that takes the
// pointer only there is given as its input shape, so that a click on its empty part reaches the
// window below (the companion's character over the dock).
//
// A pixel counts as drawn from an opacity of kDrawnAlpha on: the faint fringe that smooths an
// edge takes no clicks. The shape is made of whole cells of `scale` × `scale` device pixels, the
// window's own (logical) pixels, a cell being drawn when any of its pixels is; rows with the same
// runs of drawn cells are joined into one band, so a smooth figure is a few hundred rectangles.
//
// Pure function; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace mirvane::shell {

inline constexpr std::uint8_t kDrawnAlpha = 32;

struct ShapeRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ShapeRect&) const = default;
};

// `pixels`: `height` rows of `width` 32-bit pixels with the alpha in the top byte (cairo's ARGB32
// in the machine's byte order), `stride` bytes apart. Answers the drawn cells as rectangles in
// cell units, band after band from the top, each band's runs from the left; none for an empty
// picture (or a scale below 1).
std::vector<ShapeRect> drawn_shape(const std::uint8_t* pixels, int width, int height, int stride,
                                   int scale = 1);

}  // namespace mirvane::shell
