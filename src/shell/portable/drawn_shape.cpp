/*
 * Turns the alpha channel of a picture into rectangles by scanning it one row of cells at a time.
 * The pixel rows under a cell row are merged into one row of flags, the flags become runs, and the
 * runs are compared with those of the open band. Equal runs let the band grow; different ones
 * write it out and start another.
 */
#include "shell/portable/drawn_shape.h"

#include <algorithm>
#include <cstring>

namespace mirvane::shell {

namespace {

struct Run {
  int from = 0, to = 0;  // cells [from, to)
  bool operator==(const Run&) const = default;
};

std::uint8_t alpha_at(const std::uint8_t* row, int x) {
  // memcpy reads the pixel without needing the byte pointer to be aligned for 32 bits.
  std::uint32_t px;
  std::memcpy(&px, row + static_cast<std::size_t>(x) * 4, sizeof px);
  return static_cast<std::uint8_t>(px >> 24);
}

}  // namespace

std::vector<ShapeRect> drawn_shape(const std::uint8_t* pixels, int width, int height, int stride,
                                   int scale) {
  std::vector<ShapeRect> out;
  if (!pixels || width <= 0 || height <= 0 || scale < 1) return out;
  // Rounds up so that a partial last cell counts: width 5 at scale 2 gives 3 columns.
  const int cols = (width + scale - 1) / scale;
  const int rows = (height + scale - 1) / scale;
  std::vector<bool> drawn(static_cast<std::size_t>(cols));
  std::vector<Run> band, runs;
  int band_top = 0;
  auto close_band = [&](int bottom) {
    for (const Run& r : band) out.push_back({r.from, band_top, r.to - r.from, bottom - band_top});
  };
  for (int cy = 0; cy < rows; ++cy) {
    std::fill(drawn.begin(), drawn.end(), false);
    const int y_end = std::min(height, (cy + 1) * scale);
    for (int y = cy * scale; y < y_end; ++y) {
      const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
      for (int x = 0; x < width; ++x)
        if (alpha_at(row, x) >= kDrawnAlpha) drawn[static_cast<std::size_t>(x / scale)] = true;
    }
    runs.clear();
    for (int cx = 0; cx < cols;) {
      if (!drawn[static_cast<std::size_t>(cx)]) {
        ++cx;
        continue;
      }
      const int from = cx;
      while (cx < cols && drawn[static_cast<std::size_t>(cx)]) ++cx;
      runs.push_back({from, cx});
    }
    // An empty row has no runs, so it ends the open band and starts one that writes no rectangles.
    if (runs != band) {
      close_band(cy);
      // runs now holds the old band, which is cleared before the next row uses it.
      band.swap(runs);
      band_top = cy;
    }
  }
  // No later row can close the last band, so it is closed at the bottom edge.
  close_band(rows);
  return out;
}

}  // namespace mirvane::shell
