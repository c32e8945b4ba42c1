/*
 * Fills sixteen bytes from getrandom and spells them as hex; the comparison reads equally long
 * keys to the end.
 */
#include "shell/invoke_key.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace mirvane::shell {

Result<std::string> make_invoke_key() {
  std::uint8_t bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      // A signal that interrupts the call is no failure: the same bytes are asked for again.
      if (errno == EINTR) continue;
      return make_error(std::string("no random source: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(32);
  for (std::uint8_t b : bytes) {
    // High half first, so 0x3f becomes "3f" and 0x05 keeps its leading zero.
    key.push_back(kHex[b >> 4]);
    key.push_back(kHex[b & 15]);
  }
  return key;
}

bool keys_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace mirvane::shell
