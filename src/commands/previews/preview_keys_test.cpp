#include "commands/previews/preview_keys.h"

#include <gtest/gtest.h>

#include "commands/previews/path_text.h"

namespace mirvane::commands::previews {
namespace {

// Expected digits from an independent SipHash-1-3 (CPython's bytes hash under
// PYTHONHASHSEED=0) over the same bytes built with struct.pack('<QQI', ...).
TEST(PreviewKeys, HashTheDocumentedBytes) {
  const std::string text = "/home/ana/Pictures/Photo.png";
  EXPECT_EQ(thumbnail_key(text, 1700000000123456789ULL, 48213, 128), "e85a2859eaaa2d65");
  EXPECT_EQ(preview_cache_key(text, 128), "last_ad488e95b89b7a63");
  // Every input takes part: time, size and pixel size each change the key.
  EXPECT_NE(thumbnail_key(text, 1700000000123456790ULL, 48213, 128), "e85a2859eaaa2d65");
  EXPECT_NE(thumbnail_key(text, 1700000000123456789ULL, 48214, 128), "e85a2859eaaa2d65");
  EXPECT_NE(thumbnail_key(text, 1700000000123456789ULL, 48213, 129), "e85a2859eaaa2d65");
  EXPECT_NE(preview_cache_key(text, 129), "last_ad488e95b89b7a63");
}

TEST(PreviewKeys, ClampsThePixelSize) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 32}, {31, 32}, {32, 32}, {200, 200}, {512, 512}, {513, 512}, {4000, 512}, {UINT32_MAX, 512}};
  for (auto [px, want] : cases) EXPECT_EQ(clamp_preview_size(px), want) << px;
}

TEST(PathText, TrimsUnicodeWhiteSpaceOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"  /a/b.png\t\n", "/a/b.png"},
      {"\xE3\x80\x80/a b\xC2\xA0", "/a b"},  // ideographic space, no-break space
      {" \t ", ""},
      {"\xE2\x80\x8B/a", "\xE2\x80\x8B/a"},  // zero-width space is not White_Space
  };
  for (auto [in, want] : cases) EXPECT_EQ(trim_white_space(in), want) << in;
}

TEST(PathText, FoldingLowerCasesFullyAndTurnsSlashes) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:/Users/Ana/Photo.PNG", "c:\\users\\ana\\photo.png"},
      {"\xCE\x9F\xCE\xA3/\xCE\xA3\xCE\x91", "\xCE\xBF\xCF\x82\\\xCF\x83\xCE\xB1"},  // ΟΣ/ΣΑ → ος\σα
      {"\xC3\x84RGER", "\xC3\xA4rger"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(fold_path_text(in), want) << in;
  EXPECT_EQ(normalise_target(" /A/B.png ", true), "\\a\\b.png");
  EXPECT_EQ(normalise_target(" /A/B.png ", false), "/A/B.png");
}

TEST(PathText, AnswersReplaceInvalidBytesAndDropTheVerbatimPrefix) {
  EXPECT_EQ(answer_path_text("/tmp/a\xFF.png"), "/tmp/a\xEF\xBF\xBD.png");
  EXPECT_EQ(answer_path_text("\\\\?\\C:\\x.png"), "C:\\x.png");
  EXPECT_EQ(answer_path_text("/tmp/\\\\?\\x"), "/tmp/\\\\?\\x");
}

}  // namespace
}  // namespace mirvane::commands::previews
