/*
 * Paints one lens frame into a pixel buffer held by LensSurface and reports which part of the lens
 * is fully opaque. draw sizes the frame from its zoom, brings the cached masks up to date, then
 * paints from back to front: background, enlarged picture, grid, centre box, crosshair, swatch,
 * flash and rings. A last pass multiplies the colours by the alpha mask, so all painting has to
 * come before it. Masks are packed q to a row while the pixels are kStride to a row, so the two
 * need separate indices.
 */
#include "desktop/lupa/lens_raster.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace mirvane::desktop::lupa {
namespace {

// 5x7 glyphs, one byte a row, bit 4 the leftmost pixel.
struct Glyph {
  char ch;
  std::uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
};
// Five glyph columns and a gap of two; a seven-character colour text is 6 * 7 + 5 = 47 pixels
// wide.
constexpr std::int32_t kGlyphAdvance = 7;
// The text's top line sits where the system font's cap line would, inside the swatch box.
constexpr std::int32_t kGlyphTopInset = 3;

const Glyph* glyph_for(char ch) {
  for (const Glyph& g : kGlyphs) {
    if (g.ch == ch) return &g;
  }
  return nullptr;
}

// Measures from the middle of the pixel, hence the 0.5, so the masks come out symmetric for odd
// and even lens sides alike.
float distance_from_centre(std::int32_t k, std::int32_t j, float c) {
  const float dx = static_cast<float>(k) + 0.5f - c;
  const float dy = static_cast<float>(j) + 0.5f - c;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// Allocated once at full size; a smaller lens uses the top-left q by q corner.
LensSurface::LensSurface() : px_(static_cast<std::size_t>(kStride) * kStride, 0) {}

void LensSurface::prepare_masks(const LensGeometry& g) {
  // q alone can serve as the cache key because lens_geometry derives d from it.
  if (mask_q_ == g.q) return;
  mask_q_ = g.q;
  inside_.assign(static_cast<std::size_t>(g.q) * g.q, 0);
  alpha_.assign(static_cast<std::size_t>(g.q) * g.q, 0);
  const float c = static_cast<float>(g.q) * 0.5f;
  const float mask_radius = static_cast<float>(g.d) * 0.5f;
  const float r = static_cast<float>(g.d) * 0.5f + 2.0f;
  const float outer = static_cast<float>(g.q - 16) * 0.5f;  // 3-pixel ring
  const float inner = static_cast<float>(g.q - 20) * 0.5f;  // 1-pixel ring
  outer_ring_.clear();
  inner_ring_.clear();
  for (std::int32_t j = 0; j < g.q; ++j) {
    for (std::int32_t k = 0; k < g.q; ++k) {
      const float d = distance_from_centre(k, j, c);
      float opacity = 0.0f;
      // For q = 148, r is 69: alpha is 255 up to there, falls to 0 at 71, then a faint band runs
      // from 70 down to 0 at 74, which is the lens edge. At distance 70 it is 127.
      if (d <= r) {
        opacity = 255.0f;
      } else if (d <= r + 2.0f) {
        opacity = (r + 2.0f - d) * 255.0f * 0.5f;
      } else if (d <= r + 5.0f) {
        opacity = (1.0f - (d - r - 2.0f) / 3.0f) * 70.0f;
      }
      opacity = std::clamp(opacity, 0.0f, 255.0f);
      const std::size_t i = static_cast<std::size_t>(j) * g.q + k;
      alpha_[i] = static_cast<std::uint8_t>(opacity);
      inside_[i] = d <= mask_radius ? 1 : 0;
      // For q = 148 this ring covers distances 64.5 to 67.5 and the inner one 63.5 to 64.5; the
      // half-open ranges let them meet without sharing a pixel.
      if (d >= outer - 1.5f && d < outer + 1.5f) outer_ring_.push_back(static_cast<std::uint32_t>(i));
      if (d >= inner - 0.5f && d < inner + 0.5f) inner_ring_.push_back(static_cast<std::uint32_t>(i));
    }
  }
}

void LensSurface::put(std::int32_t x, std::int32_t y, std::uint32_t rgb, bool clipped) {
  // The bounds check has to come first, since the mask lookup below has no entry for outside
  // points.
  if (x < 0 || y < 0 || x >= q_ || y >= q_) return;
  if (clipped && !inside_[static_cast<std::size_t>(y) * q_ + x]) return;
  px_[static_cast<std::size_t>(y) * kStride + x] = rgb;
}

void LensSurface::fill(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b,
                      std::uint32_t rgb, bool clipped) {
  // Whole rows can be written at once only when no pixel needs a bounds or mask test.
  if (!clipped && l >= 0 && t >= 0 && r <= q_ && b <= q_) {
    for (std::int32_t y = t; y < b; ++y) {
      std::fill_n(px_.data() + static_cast<std::size_t>(y) * kStride + l, r - l, rgb);
    }
    return;
  }
  for (std::int32_t y = t; y < b; ++y) {
    for (std::int32_t x = l; x < r; ++x) put(x, y, rgb, clipped);
  }
}

void LensSurface::outline(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b,
                         std::uint32_t rgb) {
  for (std::int32_t x = l; x < r; ++x) {
    put(x, t, rgb, true);
    put(x, b - 1, rgb, true);
  }
  for (std::int32_t y = t; y < b; ++y) {
    put(l, y, rgb, true);
    put(r - 1, y, rgb, true);
  }
}

void LensSurface::text(std::int32_t x, std::int32_t y, const char* s, std::uint32_t rgb) {
  for (; *s; ++s, x += kGlyphAdvance) {
    const Glyph* g = glyph_for(*s);
    // A character without a glyph leaves a blank, as the loop still advances x.
    if (!g) continue;
    for (std::int32_t row = 0; row < 7; ++row) {
      for (std::int32_t col = 0; col < 5; ++col) {
        if (g->rows[row] & (0x10 >> col)) put(x + col, y + row, rgb, true);
      }
    }
  }
}

void LensSurface::ring(const std::vector<std::uint32_t>& pixels, std::uint32_t rgb) {
  // The stored indices are packed by q_, so they are split into row and column first: with q_ =
  // 148, index 300 is row 2, column 4.
  for (std::uint32_t i : pixels) px_[(i / q_) * kStride + i % q_] = rgb;
}

void LensSurface::draw(const LensFrame& frame, std::span<const std::uint32_t> source) {
  const LensGeometry g = lens_geometry(frame.zoom);
  assert(source.size() == static_cast<std::size_t>(g.s) * g.s &&
         "LensSurface::draw needs s * s source pixels for the frame's zoom");
  prepare_masks(g);
  // put and ring read the masks with q_ as the row length, so it must match the masks just
  // prepared; opaque_shape may have rebuilt them for another zoom since the last draw.
  q_ = g.q;
  const std::int32_t q = g.q, c = g.c, h = g.h;
  const std::uint32_t ring_colour = frame.once ? kColourRingOnce : kColourRingContinuous;

  // Also wipes the previous frame, whose pixels were left multiplied by alpha.
  fill(0, 0, q, q, kColourBackground, false);

  // Nearest-neighbour enlargement of the sampled square into the picture.
  columns_.resize(static_cast<std::size_t>(g.d));
  // At zoom 100, s = 13 and d = 134, so columns 0 to 10 show source column 0 and column 11 is the
  // first to show 1. The last, 133, gives 12, so the index stays below s.
  for (std::int32_t i = 0; i < g.d; ++i) columns_[i] = i * g.s / g.d;
  for (std::int32_t j = 0; j < g.d; ++j) {
    const std::uint32_t* src_row = source.data() + static_cast<std::size_t>(j * g.s / g.d) * g.s;
    const std::uint8_t* inside = inside_.data() + static_cast<std::size_t>(7 + j) * q + 7;
    std::uint32_t* out = px_.data() + static_cast<std::size_t>(7 + j) * kStride + 7;
    for (std::int32_t i = 0; i < g.d; ++i) {
      if (inside[i]) out[i] = src_row[columns_[i]] & 0xFFFFFF;
    }
  }

  // Starting at 1 and stopping before s draws only the lines between cells, not the picture's
  // border.
  for (std::int32_t k = 1; k < g.s; ++k) {
    const std::int32_t p = 7 + k * g.d / g.s;
    for (std::int32_t v = 7; v < q - 7; ++v) {
      put(v, p, kColourGrid, true);
      put(p, v, kColourGrid, true);
    }
  }

  // At zoom 100, c = 74 and h = 5, so the two outlines enclose the ten pixels from 69 to 78 on
  // each axis.
  outline(c - h - 2, c - h - 2, c + h + 2, c + h + 2, kColourDark);
  outline(c - h - 1, c - h - 1, c + h + 1, c + h + 1, kColourLight);

  // Arms as (x0, y0, x1, y1), the end excluded: up, down, left, right.
  const std::int32_t arms[4][4] = {
      {c, c - g.w, c, c - h - 4},
      {c, c + h + 3, c, c + g.w},
      {c - g.w, c, c - h - 4, c},
      {c + h + 3, c, c + g.w, c},
  };
  for (const auto& a : arms) {
    const bool vertical = a[0] == a[2];
    const std::int32_t from = vertical ? a[1] : a[0];
    const std::int32_t to = vertical ? a[3] : a[2];
    // The dark pass is one pixel larger on every side and goes first, or it would cover the light
    // line. At zoom 100 the up arm is light on rows 56 to 64 and dark on 55 to 65.
    for (std::int32_t v = from - 1; v <= to; ++v) {
      for (std::int32_t across = -1; across <= 1; ++across) {
        if (vertical) {
          put(a[0] + across, v, kColourDark, true);
        } else {
          put(v, a[1] + across, kColourDark, true);
        }
      }
    }
    for (std::int32_t v = from; v < to; ++v) {
      if (vertical) {
        put(a[0], v, kColourLight, true);
      } else {
        put(v, a[1], kColourLight, true);
      }
    }
  }

  if (frame.swatch) {
    const std::int32_t x0 = (q - 74) / 2;
    fill(x0, q - 41, x0 + 74, q - 21, kColourBackground, true);
    fill(x0 + 4, q - 37, x0 + 16, q - 25, *frame.swatch & 0xFFFFFF, true);
    text(x0 + 22, q - 38 + kGlyphTopInset, hex_colour(*frame.swatch).c_str(), kColourLight);
  }

  // The mask cuts off the square's corners, so what shows is a separate stroke on each of its four
  // sides.
  if (frame.flash) outline(12, 12, q - 12, q - 12, ring_colour);

  ring(outer_ring_, ring_colour);
  ring(inner_ring_, kColourInnerRing);

  // Premultiplied alpha: what a compositor blends; without one the shape keeps the opaque disc.
  for (std::int32_t j = 0; j < q; ++j) {
    std::uint32_t* row = px_.data() + static_cast<std::size_t>(j) * kStride;
    const std::uint8_t* alpha = alpha_.data() + static_cast<std::size_t>(j) * q;
    for (std::int32_t k = 0; k < q; ++k) {
      const std::uint32_t a = alpha[k], v = row[k];
      // Rounding down keeps each channel at or below alpha, as premultiplied pixels require: 200
      // at alpha 70 becomes 54.
      const std::uint32_t red = ((v >> 16) & 0xFF) * a / 255;
      const std::uint32_t green = ((v >> 8) & 0xFF) * a / 255;
      const std::uint32_t blue = (v & 0xFF) * a / 255;
      row[k] = (a << 24) | (red << 16) | (green << 8) | blue;
    }
  }
}

// Gives one rectangle, one pixel high, for each row that has opaque pixels; at zoom 100 the first
// is (66, 5)-(82, 6). It shares the mask cache with draw but leaves the pixels alone.
std::vector<Rect> LensSurface::opaque_shape(std::int32_t zoom) {
  const LensGeometry g = lens_geometry(zoom);
  prepare_masks(g);
  std::vector<Rect> spans;
  for (std::int32_t j = 0; j < g.q; ++j) {
    const std::uint8_t* alpha = alpha_.data() + static_cast<std::size_t>(j) * g.q;
    std::int32_t k = 0;
    while (k < g.q && alpha[k] != 255) ++k;
    // One run is enough for a row because the opaque area is a disc.
    std::int32_t end = k;
    while (end < g.q && alpha[end] == 255) ++end;
    if (end > k) spans.push_back({k, j, end, j + 1});
  }
  return spans;
}

}  // namespace mirvane::desktop::lupa
