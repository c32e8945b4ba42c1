/*
 * Covers the stored frame from its text header to the PNG that carries it. sample() supplies one
 * valid header, and the tests write it, read it back, and spoil it in single places to see each
 * kind of damage refused. The image tests put it into a one-pixel PNG whose chunk sizes are known,
 * which is what the fixed byte offsets rest on.
 */
#include "shell/portable/startup_frame.h"

#include <gtest/gtest.h>

namespace mirvane::shell {
namespace {

// A 1x1 PNG as an encoder writes one: signature, IHDR, IDAT, IEND.
const std::string kTinyPng(
    "\x89PNG\r\n\x1a\n"
    "\x00\x00\x00\x0dIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89"
    "\x00\x00\x00\x0dIDATx\x9c\x63\x60\x60\x60\x60\x00\x00\x00\x05\x00\x01\xa5\xf6\x45\x40"
    "\x00\x00\x00\x00IEND\xae\x42\x60\x82",
    8 + 25 + 25 + 12);

FrameHeader sample() { return {412, 76, 300, 200, 1, 1920, 1080, settings_digest(std::string("{}"))}; }

TEST(StartupFrame, DigestTellsDocumentsAndAMissingFileApart) {
  EXPECT_EQ(settings_digest(std::string("{\"a\":1}")), settings_digest(std::string("{\"a\":1}")));
  EXPECT_NE(settings_digest(std::string("{\"a\":1}")), settings_digest(std::string("{\"a\":2}")));
  // An absent settings file and an empty one must not look alike.
  EXPECT_NE(settings_digest(std::nullopt), settings_digest(std::string()));
  EXPECT_EQ(settings_digest(std::string("x")).size(), 16u);
}

TEST(StartupFrame, HeaderReadsBackWhatWasWritten) {
  auto back = parse_frame_header(format_frame_header(sample()));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, sample());
}

TEST(StartupFrame, MalformedHeadersAreRefused) {
  const std::string good = format_frame_header(sample());
  auto replace = [&](std::string from, std::string to) {
    std::string s = good;
    // `from` must occur in the good header: otherwise find gives npos and replace throws.
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // Each entry spoils one thing: no text, version, word count, number, range, a repeated line, or
  // a missing last line.
  for (const std::string& bad : {
           std::string(),
           replace("mirvane-frame 1", "mirvane-frame 2"),
           replace("size 412 76", "size 412"),
           replace("size 412 76", "size 412 x"),
           replace("size 412 76", "size 0 76"),
           replace("size 412 76", "size 412 99999"),
           replace("scale 1", "scale 0"),
           replace("screen 1920 1080", "screen -1 1080"),
           replace("\nsettings ", "\nsize 1 1\nsettings "),
           good.substr(0, good.find("settings")),
       }) {
    EXPECT_FALSE(parse_frame_header(bad)) << bad;
  }
}

TEST(StartupFrame, AFrameIsShownOnlyForTheSameSettingsScaleAndScreen) {
  const FrameHeader h = sample();
  // Built by hand from the values in sample(), so the two must change together.
  const FrameContext same{1, 1920, 1080, h.settings_digest};
  EXPECT_EQ(frame_mismatch(h, same), "");
  struct Case {
    FrameContext now;
    const char* why;
  } cases[] = {
      {{1, 1920, 1080, settings_digest(std::string("{\"theme\":\"light\"}"))}, "the settings changed"},
      {{1, 1920, 1080, settings_digest(std::nullopt)}, "the settings changed"},
      {{2, 1920, 1080, h.settings_digest}, "the scale factor changed"},
      {{1, 1280, 1024, h.settings_digest}, "the screen changed"},
  };
  for (const auto& c : cases) EXPECT_EQ(frame_mismatch(h, c.now), c.why);
}

TEST(StartupFrame, TheHeaderTravelsInsideAValidPng) {
  auto png = png_with_text(kTinyPng, kFrameKeyword, format_frame_header(sample()));
  ASSERT_TRUE(png) << png.error();
  auto text = png_text(*png, kFrameKeyword);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(parse_frame_header(*text).value(), sample());
  // The image itself is untouched around the new chunk.
  EXPECT_EQ(png->substr(0, 33), kTinyPng.substr(0, 33));
  // 37 bytes are the IDAT chunk (25) and the end chunk (12); the 33 before them are the signature
  // (8) and IHDR (25).
  EXPECT_EQ(png->substr(png->size() - 37), kTinyPng.substr(33));
  EXPECT_FALSE(png_text(kTinyPng, kFrameKeyword)) << "a plain PNG carries no header";
  EXPECT_FALSE(png_with_text("GIF89a", kFrameKeyword, "x"));
}

TEST(StartupFrame, TruncatedOrDamagedFilesAreRefused) {
  const std::string png = png_with_text(kTinyPng, kFrameKeyword, format_frame_header(sample())).value();
  // 0 and 7 are shorter than the signature, 40 leaves only 7 bytes of the chunk at 33, and the
  // last cut leaves 11 of the end chunk's 12.
  for (std::size_t cut : {std::size_t(0), std::size_t(7), std::size_t(40), png.size() - 1})
    EXPECT_FALSE(png_text(png.substr(0, cut), kFrameKeyword)) << "cut at " << cut;
  std::string flipped = png;
  // Turns 412 into 912, still a valid width, so only the CRC can notice the change.
  flipped[flipped.find("size 412") + 5] = '9';  // the header's own bytes, under its CRC
  EXPECT_EQ(png_text(flipped, kFrameKeyword).error(), "the image is damaged");
  std::string long_chunk = png;
  // Offset 33 holds the top byte of the added chunk's length, which becomes at least 0x7f000000,
  // about two billion.
  long_chunk[33] = '\x7f';  // a length far past the end
  EXPECT_EQ(png_text(long_chunk, kFrameKeyword).error(), "the image is truncated");
}

}  // namespace
}  // namespace mirvane::shell
