// The lens picture: a round, magnified view of the screen around the point with a pixel grid, a
// centre-cell marker, a crosshair, a swatch with the colour's "#RRGGBB" text, the pick flash and a
// coloured ring, with a soft edge and shadow in per-pixel alpha. Drawn by our own small
// rasteriser into a premultiplied 32-bit buffer, so every pixel is the same on every display and
// can be checked without one.
//
// Geometry follows the lens's integer sizes (see lens_geometry). Conventions of the rasteriser:
// filled rectangles exclude their right and bottom edges; 1-pixel lines include their start and
// exclude their end; the 3-pixel strokes cover the 1-pixel line grown by one pixel on every side;
// circles are tested at pixel centres. The text uses a baked 5x7 glyph set for "#0-9A-F".
//
// Threads: one LensSurface belongs to one thread (the session's). Drawing cannot fail.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "desktop/lupa/geometry.h"

namespace mirvane::desktop::lupa {

inline constexpr std::uint32_t kColourBackground = 0x16161B;
inline constexpr std::uint32_t kColourGrid = 0x606060;
inline constexpr std::uint32_t kColourDark = 0x141010;
inline constexpr std::uint32_t kColourLight = 0xFFFFFF;
inline constexpr std::uint32_t kColourRingOnce = 0x22D3EE;
inline constexpr std::uint32_t kColourRingContinuous = 0xEC4899;
inline constexpr std::uint32_t kColourInnerRing = 0x100B0B;

struct LensFrame {
  std::int32_t zoom = kZoomMin;
  bool once = false;   // chooses the ring and flash colour
  bool flash = false;  // a pick happened less than 180 ms ago
  // The colour of the screen pixel under the point (0xRRGGBB); none draws no swatch.
  std::optional<std::uint32_t> swatch;
};

class LensSurface {
 public:
  static constexpr std::int32_t kStride = kLensSurfaceSide;  // pixels per buffer row

  LensSurface();

  // Draws one frame into the top-left q x q pixels. `source` holds the s x s sampled screen
  // pixels as 0xRRGGBB, row by row from the top-left (sx - r, sy - r); it must have s * s
  // entries for the frame's zoom (asserted).
  void draw(const LensFrame& frame, std::span<const std::uint32_t> source);

  // The surface: kStride x kStride pixels, premultiplied 0xAARRGGBB, rows top first.
  const std::uint32_t* pixels() const { return px_.data(); }
  std::uint32_t at(std::int32_t x, std::int32_t y) const { return px_[y * kStride + x]; }

  // The fully opaque disc of a frame at this zoom as row spans (one rectangle per row), for a
  // window shape where no compositor blends the alpha.
  std::vector<Rect> opaque_shape(std::int32_t zoom);

 private:
  void prepare_masks(const LensGeometry& g);
  void put(std::int32_t x, std::int32_t y, std::uint32_t rgb, bool clipped);
  void fill(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, std::uint32_t rgb,
            bool clipped);
  void outline(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b,
               std::uint32_t rgb);
  void text(std::int32_t x, std::int32_t y, const char* s, std::uint32_t rgb);
  void ring(const std::vector<std::uint32_t>& pixels, std::uint32_t rgb);

  std::vector<std::uint32_t> px_;
  std::int32_t q_ = 0;  // side of the frame being drawn
  // Per-size caches: the circle mask of the picture and the alpha of each pixel.
  std::int32_t mask_q_ = 0;
  std::vector<std::uint8_t> inside_;
  std::vector<std::uint8_t> alpha_;
  std::vector<std::uint32_t> outer_ring_, inner_ring_;  // pixel indices in a q x q frame
  std::vector<std::int32_t> columns_;  // source column of each picture column
};

}  // namespace mirvane::desktop::lupa
