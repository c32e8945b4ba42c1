#include "codec/base64.h"

#include <array>
#include <charconv>

namespace mirvane::codec {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_table() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr auto kValue = make_table();

std::string number(std::size_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, r.ptr);
}

std::string describe_byte(unsigned char c) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string s = "0x";
  s += hex[c >> 4];
  s += hex[c & 15];
  if (c >= 0x21 && c < 0x7f) {
    s += " ('";
    s += static_cast<char>(c);
    s += "')";
  }
  return s;
}

Error bad_byte(unsigned char c, std::size_t offset) {
  return make_error("invalid byte " + describe_byte(c) + " at offset " + number(offset));
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    std::uint32_t v = bytes[i] << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

Result<std::vector<std::uint8_t>> base64_decode_strict(std::string_view text) {
  // Bytes are checked before the length so that a stray character (a line break, a colon of
  // some other data-URL prefix) is named rather than reported as a length problem.
  const std::size_t n = text.size();
  std::size_t pad = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      // Padding may only close the text, one or two symbols long.
      const std::size_t from_end = n - i;
      bool rest_is_padding = true;
      for (std::size_t j = i + 1; j < n; ++j) rest_is_padding &= text[j] == '=';
      if (!rest_is_padding || from_end > 2 || n % 4 != 0) {
        return make_error("invalid padding at offset " + number(i));
      }
      pad = from_end;
      break;
    }
    if (kValue[c] < 0) return bad_byte(c, i);
  }
  if (n % 4 != 0) {
    return make_error("invalid length " + number(n) + ": padding missing or text cut short");
  }

  std::vector<std::uint8_t> out;
  out.reserve((n + 3) / 4 * 3);
  for (std::size_t i = 0; i < n; i += 4) {
    const bool last = i + 4 == n;
    const std::uint32_t a = kValue[static_cast<unsigned char>(text[i])];
    const std::uint32_t b = kValue[static_cast<unsigned char>(text[i + 1])];
    if (last && pad == 2) {
      if (b & 0x0f) {
        return make_error("invalid last symbol at offset " + number(i + 1) + ": non-zero trailing bits");
      }
      out.push_back(static_cast<std::uint8_t>((a << 2) | (b >> 4)));
      break;
    }
    const std::uint32_t c = kValue[static_cast<unsigned char>(text[i + 2])];
    if (last && pad == 1) {
      if (c & 0x03) {
        return make_error("invalid last symbol at offset " + number(i + 2) + ": non-zero trailing bits");
      }
      const std::uint32_t v = (a << 18) | (b << 12) | (c << 6);
      out.push_back(static_cast<std::uint8_t>(v >> 16));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
      break;
    }
    const std::uint32_t d = kValue[static_cast<unsigned char>(text[i + 3])];
    const std::uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

}  // namespace mirvane::codec
