// What the build generates from ui/dist and icons/32x32.png (embed_front_end.cpp writes the
// definitions). Static data; internal to the front-end library.
#pragma once

#include <cstdint>
#include <span>

#include "manifest/assets.h"

namespace mirvane::manifest::generated {

std::span<const Asset> asset_entries();

inline constexpr int kIconWidth = 32;
inline constexpr int kIconHeight = 32;
std::span<const std::uint8_t> icon_rgba();  // kIconWidth * kIconHeight * 4 bytes

}  // namespace mirvane::manifest::generated
