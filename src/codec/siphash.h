// SipHash-c-d keyed hashes of byte strings (Aumasson & Bernstein), 64-bit output.
//
// `siphash13` is the variant the drawer previews name their cache files with (one compression
// round, three finalisation rounds); `siphash24` is the original variant, kept beside it because
// its published test vectors check the shared round code. Pure functions, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace mirvane::codec {

using SipKey = std::array<std::uint8_t, 16>;

std::uint64_t siphash13(const SipKey& key, std::span<const std::uint8_t> data);
std::uint64_t siphash24(const SipKey& key, std::span<const std::uint8_t> data);

// A hash as the sixteen lower-case hex digits, most significant first, that names and headers
// carry it by.
std::string hash_hex(std::uint64_t hash);

}  // namespace mirvane::codec
