/*
 * Writes and reads the description that travels inside a stored picture, and decides whether that
 * picture still fits. On the way out, format_frame_header makes the text and png_with_text wraps
 * it in a chunk behind the image's header chunk. On the way back, png_text walks the chunks and
 * returns the text, parse_frame_header turns it into numbers within fixed bounds, and
 * frame_mismatch compares them with the present state. Failures come back as error results with a
 * short reason, so a caller can drop the picture and go on.
 */
#include "shell/portable/startup_frame.h"

#include <array>
#include <charconv>
#include <map>
#include <vector>

#include "codec/siphash.h"

namespace mirvane::shell {

namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
constexpr std::string_view kVersionLine = "mirvane-frame 1";
// Larger than any screen the dock can be on, smaller than what a damaged file could ask for.
constexpr int kMaxSide = 16384;
// With kMaxSide this bounds the picture at 16384 x 8 = 131072 pixels a side, which an int holds.
constexpr int kMaxScale = 8;

// A fixed key: the digest tells documents apart, it guards nothing.
constexpr codec::SipKey kDigestKey = {'m', 'i', 'r', 'v', 'a', 'n', 'e', '-',
                                      's', 'e', 't', 't', 'i', 'n', 'g', 's'};

// Runs over both parts as if they were joined, because a PNG chunk's CRC covers its type and data
// but not its length. Taking two views spares the callers a joined copy.
std::uint32_t crc32(std::string_view a, std::string_view b) {
  // Built on the first call; the language makes that initialization safe when several threads
  // arrive at once.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; n++) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xffffffffu;
  for (std::string_view part : {a, b})
    for (unsigned char ch : part) c = table[(c ^ ch) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

// The caller must make sure that four bytes exist at `at`. The casts through unsigned char matter:
// a negative char would spread its sign over the higher bytes.
std::uint32_t read_be32(std::string_view s, std::size_t at) {
  return (std::uint32_t(static_cast<unsigned char>(s[at])) << 24) |
         (std::uint32_t(static_cast<unsigned char>(s[at + 1])) << 16) |
         (std::uint32_t(static_cast<unsigned char>(s[at + 2])) << 8) |
         std::uint32_t(static_cast<unsigned char>(s[at + 3]));
}

void write_be32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

std::optional<int> to_int(std::string_view s) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end test refuses trailing text such as "12x". A leading minus is accepted, which window
  // positions need; a plus is not.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string settings_digest(const std::optional<std::string>& document) {
  // Four letters can never equal a digest of 16 hex digits, so a missing file differs from every
  // document, an empty one included.
  if (!document) return "none";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(document->data());
  return codec::hash_hex(codec::siphash24(kDigestKey, {bytes, document->size()}));
}

std::string format_frame_header(const FrameHeader& h) {
  std::string out(kVersionLine);
  out += "\nsize " + std::to_string(h.width) + " " + std::to_string(h.height);
  out += "\nposition " + std::to_string(h.x) + " " + std::to_string(h.y);
  out += "\nscale " + std::to_string(h.scale);
  out += "\nscreen " + std::to_string(h.screen_width) + " " + std::to_string(h.screen_height);
  out += "\nsettings " + h.settings_digest + "\n";
  return out;
}

// The first line must match exactly; the others may come in any order, and a line with an unknown
// key is kept but not read. The words are views into `text`, and only the digest is copied out at
// the end.
Result<FrameHeader> parse_frame_header(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
  if (lines.empty() || lines[0] != kVersionLine) return make_error("not a frame header of this version");
  std::map<std::string_view, std::vector<std::string_view>> fields;
  for (std::size_t i = 1; i < lines.size(); i++) {
    std::vector<std::string_view> words;
    std::string_view l = lines[i];
    while (!l.empty()) {
      auto sp = l.find(' ');
      // A space at the very front means a leading or doubled one; it yields no word, so "size  412
      // 76" still has two numbers.
      if (sp != 0) words.push_back(l.substr(0, sp));
      l = sp == std::string_view::npos ? std::string_view() : l.substr(sp + 1);
    }
    if (words.empty()) continue;
    auto key = words.front();
    // Without this the later line would silently replace the earlier one.
    if (fields.count(key)) return make_error("the line '" + std::string(key) + "' is repeated");
    fields[key].assign(words.begin() + 1, words.end());
  }
  // Gives the numbers of a line only if it exists with exactly `n` words that all read as
  // integers.
  auto ints = [&](std::string_view key, std::size_t n) -> std::optional<std::vector<int>> {
    auto it = fields.find(key);
    if (it == fields.end() || it->second.size() != n) return std::nullopt;
    std::vector<int> out;
    for (auto w : it->second) {
      auto v = to_int(w);
      if (!v) return std::nullopt;
      out.push_back(*v);
    }
    return out;
  };
  auto size = ints("size", 2), position = ints("position", 2), scale = ints("scale", 1),
       screen = ints("screen", 2);
  auto digest = fields.find("settings");
  if (!size || !position || !scale || !screen || digest == fields.end() ||
      digest->second.size() != 1)
    return make_error("a line of the frame header is missing or malformed");
  FrameHeader h{(*size)[0],   (*size)[1],   (*position)[0],         (*position)[1],
                (*scale)[0],  (*screen)[0], (*screen)[1],           std::string(digest->second[0])};
  // Sides must be positive, while the position tests below also admit negative values, down to
  // -kMaxSide.
  auto side_ok = [](int v) { return v > 0 && v <= kMaxSide; };
  if (!side_ok(h.width) || !side_ok(h.height) || !side_ok(h.screen_width) ||
      !side_ok(h.screen_height) || h.scale < 1 || h.scale > kMaxScale ||
      h.x < -kMaxSide || h.x > kMaxSide || h.y < -kMaxSide || h.y > kMaxSide)
    return make_error("the frame header's sizes are out of range");
  return h;
}

std::string frame_mismatch(const FrameHeader& stored, const FrameContext& now) {
  // The order decides which reason is given when several things differ. Window size and position
  // are not compared, as the context does not hold them.
  if (stored.settings_digest != now.settings_digest) return "the settings changed";
  if (stored.scale != now.scale) return "the scale factor changed";
  if (stored.screen_width != now.screen_width || stored.screen_height != now.screen_height)
    return "the screen changed";
  return {};
}

Result<std::string> png_with_text(std::string_view png, std::string_view keyword,
                                  std::string_view text) {
  // Signature, then IHDR: length (13), type, 13 bytes, CRC.
  constexpr std::size_t kAfterHeader = 8 + 4 + 4 + 13 + 4;
  // The type sits at offset 12, after 8 signature bytes and 4 length bytes; the whole header chunk
  // ends at 33, where the new one goes in.
  if (png.size() < kAfterHeader || png.substr(0, 8) != kSignature || png.substr(12, 4) != "IHDR")
    return make_error("not a PNG image");
  // The first zero byte ends the keyword when the chunk is read, so the keyword must not contain
  // one.
  std::string data(keyword);
  data.push_back('\0');
  data.append(text);
  std::string out(png.substr(0, kAfterHeader));
  // The length counts the data alone; type and CRC are outside it.
  write_be32(out, static_cast<std::uint32_t>(data.size()));
  out += "tEXt";
  out += data;
  write_be32(out, crc32("tEXt", data));
  out.append(png.substr(kAfterHeader));
  return out;
}

Result<std::string> png_text(std::string_view png, std::string_view keyword) {
  if (png.size() < 8 || png.substr(0, 8) != kSignature) return make_error("not a PNG image");
  std::size_t at = 8;
  std::optional<std::string> found;
  while (true) {
    // Twelve bytes are the least a chunk takes: length, type and CRC around empty data. `at` never
    // passes the end, so the subtraction cannot wrap.
    if (png.size() - at < 12) return make_error("the image is truncated");
    const std::uint32_t len = read_be32(png, at);
    // Written as a subtraction so that a huge length from a damaged file cannot overflow a sum.
    if (len > png.size() - at - 12) return make_error("the image is truncated");
    std::string_view type = png.substr(at + 4, 4);
    std::string_view data = png.substr(at + 8, len);
    if (crc32(type, data) != read_be32(png, at + 8 + len)) return make_error("the image is damaged");
    // The first match wins, but the walk goes on to the end chunk, so later damage still refuses
    // the file.
    if (type == "tEXt" && !found) {
      auto nul = data.find('\0');
      if (nul != std::string_view::npos && data.substr(0, nul) == keyword)
        found = std::string(data.substr(nul + 1));
    }
    at += 12 + len;
    if (type == "IEND") break;
  }
  if (!found) return make_error("the image carries no frame header");
  return *found;
}

}  // namespace mirvane::shell
