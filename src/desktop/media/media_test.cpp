/*
 * Checks the portable media code without a session bus: choice of player, type sniffing, error
 * texts, cover reading and the composed record. The pure functions are fed literal values, and the
 * player reports are built by hand. The cover tests go through real files in a temporary folder
 * that their fixture creates before each test and removes afterwards.
 */
#include "desktop/media/media.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "codec/base64.h"

namespace mirvane::desktop::media {
namespace {

namespace fs = std::filesystem;
using PS = PlaybackStatus;

// The first two rows put a paused player ahead of a playing one and repeat the winning status, so
// both the ranking and the first-of-equals rule are covered.
TEST(MediaChoice, FirstPlayingThenFirstPausedThenFirst) {
  struct Case {
    std::vector<PS> statuses;
    std::size_t chosen;
  } cases[] = {
      {{PS::Stopped, PS::Paused, PS::Playing, PS::Playing}, 2},
      {{PS::Stopped, PS::Paused, PS::Unknown, PS::Paused}, 1},
      {{PS::Stopped, PS::Unknown}, 0},
      {{PS::Unknown, PS::Stopped}, 0},
      {{PS::Playing}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_player(c.statuses), c.chosen);
}

// Covers the edges of the four-byte comparison: exactly four bytes match, three are too short to
// compare, and lower-case letters differ.
TEST(MediaCover, SniffsOnlyThePngSignature) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string_view type;
  } cases[] = {
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, "image/png"},
      {{0x89, 'P', 'N', 'G'}, "image/png"},
      {{0x89, 'P', 'N'}, "image/jpeg"},
      {{'G', 'I', 'F', '8', '9', 'a'}, "image/jpeg"},
      {{'B', 'M'}, "image/jpeg"},
      {{0xFF}, "image/jpeg"},
      {{0x89, 'p', 'n', 'g'}, "image/jpeg"},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff_image_type(c.bytes), c.type);

  // Three bytes encode to four characters without padding, and a GIF is still labelled as JPEG.
  const std::vector<std::uint8_t> gif = {'G', 'I', 'F'};
  EXPECT_EQ(cover_data_url(gif), "data:image/jpeg;base64,R0lG");
}

TEST(MediaError, TextFormat) {
  EXPECT_EQ(error_text("Timeout was reached", 24), "Timeout was reached (0x00000018)");
  // The blank and tab after the line break go too, and a code with its top bit set prints as
  // unsigned.
  EXPECT_EQ(error_text("Remote peer vanished\r\n \t", 0x8000000Au), "Remote peer vanished (0x8000000A)");
  EXPECT_EQ(error_text("", 0xDEADBEEFu), "0xDEADBEEF");
  // A message of nothing but blanks is empty once trimmed, so the code stands alone without
  // parentheses.
  EXPECT_EQ(error_text(" \n", 5), "0x00000005");
  const std::string none = no_session_error_text();
  // The system's wording depends on the locale and C library, so only the suffix and the presence
  // of some text before it are checked.
  EXPECT_TRUE(none.ends_with(" (0x00000000)")) << none;
  EXPECT_GT(none.size(), std::string(" (0x00000000)").size());
}

class CoverFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs and the tests of this fixture out of each
    // other's folders.
    dir_ = fs::temp_directory_path() /
           ("mirvane-media-test-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A file of `size` bytes starting with `head`; returns its file URL.
  std::string write(const std::string& name, std::size_t size, std::vector<std::uint8_t> head = {}) {
    const fs::path p = dir_ / name;
    std::vector<char> bytes(size, 'x');
    // The head is cut at `size`, so a file never grows beyond the length asked for.
    for (std::size_t i = 0; i < head.size() && i < size; ++i) bytes[i] = static_cast<char>(head[i]);
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    return "file://" + p.string();
  }
  fs::path dir_;
};

TEST_F(CoverFiles, SizeLimitsAreInclusiveOfTheLastAllowedByte) {
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G'};
  const std::string largest = thumbnail_from_art_url(write("largest.png", 4'999'999, png));
  ASSERT_TRUE(largest.starts_with("data:image/png;base64,"));
  // Base64 gives four characters for each started group of three bytes: (4'999'999 + 2) / 3 =
  // 1'666'667 groups, so 6'666'668 characters after the prefix.
  EXPECT_EQ(largest.size(), std::string("data:image/png;base64,").size() + 4 * ((4'999'999 + 2) / 3));
  EXPECT_EQ(thumbnail_from_art_url(write("toolarge.png", 5'000'000, png)), "");
  EXPECT_EQ(thumbnail_from_art_url(write("empty.png", 0)), "");
  // The smallest allowed file: the single filler byte 'x' becomes "eA==", with two padding
  // characters.
  EXPECT_EQ(thumbnail_from_art_url(write("one.png", 1)), "data:image/jpeg;base64,eA==");
}

TEST_F(CoverFiles, OnlyLocalRegularFilesAreRead) {
  // The name holds a blank and a percent sign, so the file is found only if the URL's escapes are
  // decoded. Its three bytes stop short of the PNG signature, which is why JPEG is expected below.
  const std::string url = write("cover with space%.png", 3, {0x89, 'P', 'N'});
  // A percent-encoded URL names the same file, with or without "localhost".
  EXPECT_EQ(url.find('%'), url.size() - 5) << "write() gives the raw path";
  const std::string encoded = "file://" + dir_.string() + "/cover%20with%20space%25.png";
  EXPECT_EQ(thumbnail_from_art_url(encoded), "data:image/jpeg;base64,iVBO");
  EXPECT_EQ(thumbnail_from_art_url("file://localhost" + encoded.substr(7)),
            "data:image/jpeg;base64,iVBO");

  // Nobody ever opens this FIFO for writing, so a blocking open would hang the test here.
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const std::string refused[] = {
      "https://example.com/cover.png",
      "file://otherhost" + (dir_ / "cover.png").string(),
      (dir_ / "cover with space%.png").string(),  // a bare path is no URL
      "file://" + dir_.string(),                  // a folder
      "file://" + (dir_ / "fifo").string(),       // must not block waiting for a writer
      "file://" + (dir_ / "missing.png").string(),
      "",
  };
  for (const auto& u : refused) EXPECT_EQ(thumbnail_from_art_url(u), "") << u;
}

TEST(MediaCompose, ReportsTheChosenPlayer) {
  EXPECT_EQ(compose_media_info({}).error(), no_session_error_text());

  // The failed player comes first and the paused one last, so position alone would choose wrongly.
  // The remote cover URL empties the thumbnail but does not fail the record.
  std::vector<PlayerReport> reports(3);
  reports[0].bus_name = "org.mpris.MediaPlayer2.a";
  reports[0].error = "Timeout was reached (0x00000018)";
  reports[1].bus_name = "org.mpris.MediaPlayer2.b";
  reports[1].status = PS::Stopped;
  reports[2].bus_name = "org.mpris.MediaPlayer2.c";
  reports[2].status = PS::Paused;
  reports[2].title = "Nocturne";
  reports[2].artists = {"A", "B \"quoted\"", "C"};
  reports[2].art_url = "http://example.com/x.png";
  auto info = compose_media_info(reports);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->title, "Nocturne");
  EXPECT_EQ(info->artist, "A, B \"quoted\", C");
  EXPECT_EQ(info->thumbnail, "");

  // Nobody playing or paused: the first player, whose error is the answer.
  reports[2].status = PS::Stopped;
  // With both remaining players stopped, the choice falls back to index 0, the report that carries
  // the error.
  EXPECT_EQ(compose_media_info(reports).error(), "Timeout was reached (0x00000018)");

  // A silent player that is not the current one does not matter.
  reports[1].status = PS::Playing;
  // Player b now wins while the first report still holds its error. Having no title or artists, it
  // yields empty strings, not a failure.
  reports[1].title = "";
  info = compose_media_info(reports);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->title, "");
  EXPECT_EQ(info->artist, "");
}

}  // namespace
}  // namespace mirvane::desktop::media
