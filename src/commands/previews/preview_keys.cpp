/*
 * Builds file names by hashing a byte string: the key text, a separator, then fixed-width numbers.
 * Both keys share this layout, and changing it would orphan files already stored under the old
 * names.
 */
#include "commands/previews/preview_keys.h"

#include <algorithm>
#include <vector>

#include "codec/siphash.h"
#include "commands/previews/path_text.h"

namespace mirvane::commands::previews {
namespace {

void put_le(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  // Lowest byte first on any machine: 128 in 4 bytes becomes 80 00 00 00.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> start(std::string_view key_text) {
  std::vector<std::uint8_t> b(key_text.begin(), key_text.end());
  // 0xFF does not occur in valid UTF-8, so the end of such a text cannot be confused with the
  // numbers after it.
  b.push_back(0xff);
  return b;
}

}  // namespace

std::uint32_t clamp_preview_size(std::uint32_t px) {
  return std::clamp(px, kMinPreviewSize, kMaxPreviewSize);
}

std::string normalise_target(std::string_view target, bool fold) {
  std::string trimmed = trim_white_space(target);
  return fold ? fold_path_text(trimmed) : trimmed;
}

std::string thumbnail_key(std::string_view key_text, std::uint64_t mtime_ns,
                          std::uint64_t file_size, std::uint32_t size) {
  auto b = start(key_text);
  put_le(b, mtime_ns, 8);
  put_le(b, file_size, 8);
  put_le(b, size, 4);
  return codec::hash_hex(codec::siphash13({}, b));
}

std::string preview_cache_key(std::string_view key_text, std::uint32_t size) {
  auto b = start(key_text);
  put_le(b, size, 4);
  return "last_" + codec::hash_hex(codec::siphash13({}, b));
}

}  // namespace mirvane::commands::previews
