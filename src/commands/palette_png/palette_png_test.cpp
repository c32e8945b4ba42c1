/*
 * Checks the palette save command from its pure helpers up to the whole flow. The table tests call
 * the decoder, the name rule and the location rule directly. The fixture runs the command against
 * a fake app whose save dialog is a callback, with a real temporary folder as the destination. Its
 * checks combine the result, the files on disk and the ordered list of window and dialog calls the
 * fake recorded.
 */
#include "commands/palette_png/palette_png.h"

#include <gtest/gtest.h>

#include <fstream>

#include "desktop/topmost/suspension.h"
#include "shell/testing/fake_app.h"

namespace mirvane::commands::palette_png {
namespace {
namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A null `error` marks a case that must decode to `want`. Offsets in the error texts count from
// where decoding starts: after a removed PNG prefix the line break in "iVBO\nRw==" is at 4, and in
// an unremoved "data:" the colon is at 4 too.
TEST(PaletteData, PrefixRuleAndStrictDecoding) {
  const struct {
    const char* in;
    const char* want;
    const char* error;
  } cases[] = {
      {"data:image/png;base64,iVBORw==", "\x89PNG", nullptr},
      {"iVBORw==", "\x89PNG", nullptr},  // bare payload
      {"data:image/png;base64,", "", nullptr},
      {"data:image/jpeg;base64,iVBORw==", nullptr, "invalid byte 0x3a (':') at offset 4"},
      {"data:image/png;base64,iVBO\nRw==", nullptr, "invalid byte 0x0a at offset 4"},
      {"data:image/png;base64,iVBORw", nullptr, "invalid length 6: padding missing or text cut short"},
      {"data:image/png;base64,iVBORx==", nullptr, "invalid last symbol at offset 5: non-zero trailing bits"},
      {"data:image/png;base64", nullptr, "invalid byte 0x3a (':') at offset 4"},
  };
  for (const auto& c : cases) {
    auto r = decode_png_data_url(c.in);
    if (c.error) {
      ASSERT_FALSE(r.ok()) << c.in;
      EXPECT_EQ(r.error(), c.error) << c.in;
    } else {
      ASSERT_TRUE(r.ok()) << c.in << ": " << r.error();
      EXPECT_EQ(std::string(r->begin(), r->end()), c.want) << c.in;
    }
  }
}

TEST(PaletteData, ProposedNamesAndDialogLocations) {
  const std::pair<const char*, const char*> names[] = {
      {"palette.png", "palette.png"}, {"../../etc/passwd", "passwd"}, {"/tmp/x/", ""},
      {"a\\b\\c.png", "c.png"},       {"..", ""},                     {"no extension", "no extension"},
  };
  for (auto [in, want] : names) EXPECT_EQ(proposed_file_name(in), want) << in;

  EXPECT_EQ(*local_path_of("/home/ana/p.png"), "/home/ana/p.png");
  // The conversion also undoes percent escapes, so %20 becomes a space in the path.
  EXPECT_EQ(*local_path_of("file:///home/ana/a%20b.png"), "/home/ana/a b.png");
  auto remote = local_path_of("sftp://host/p.png");
  ASSERT_FALSE(remote.ok());
  EXPECT_EQ(remote.error(), "URL is not a valid path");
}

class SavePalette : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/mirvane-palette-XXXXXX";
    dir_ = mkdtemp(tmpl);
    app_->add_window("palette");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The dialog answers `where`, after checking that the palette window is suspended.
  void answer(std::optional<fs::path> where) {
    // The expectations run while the command is waiting for its answer, the one moment at which
    // the suspension can be observed from outside. The callback keeps `this` to hand the proposed
    // name back to the test.
    app_->on_save_dialog([this, where](const shell::DialogOptions& o) {
      EXPECT_EQ(desktop::topmost_exempt_labels(), Calls{"palette"});
      EXPECT_EQ(o.title, "");
      EXPECT_EQ(o.filters.size(), 1u);
      EXPECT_EQ(o.filters[0].name, "PNG");
      EXPECT_EQ(o.filters[0].extensions, Calls{"png"});
      proposed_ = o.default_name;
      return where;
    });
  }
  // Compares the complete call list, so it holds for one command run per app object; a second run
  // on the same app would append to the list and fail here.
  void expect_suspended_then_resumed() {
    EXPECT_TRUE(desktop::topmost_exempt_labels().empty());
    EXPECT_EQ(app_->calls(), (Calls{"on_top_off palette", "save_dialog palette", "on_top_on palette"}));
  }

  fs::path dir_;
  std::shared_ptr<shell::testing::FakeApp> app_ = std::make_shared<shell::testing::FakeApp>();
  std::string proposed_;
};

TEST_F(SavePalette, WritesTheDecodedBytesWhereTheUserChose) {
  answer(dir_ / "chosen");  // no extension is added
  // The folder part "sub/" must not reach the dialog, which the check on `proposed_` below
  // confirms.
  auto r = save_palette_png(app_, "data:image/png;base64,iVBORw==", "sub/My palette");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(*r);
  EXPECT_EQ(read_all(dir_ / "chosen"), "\x89PNG");
  EXPECT_EQ(proposed_, "My palette");
  expect_suspended_then_resumed();
}

TEST_F(SavePalette, AnEmptyPayloadGivesAnEmptyFile) {
  answer(dir_ / "empty.png");
  ASSERT_TRUE(*save_palette_png(app_, "data:image/png;base64,", "x.png"));
  EXPECT_TRUE(fs::exists(dir_ / "empty.png"));
  EXPECT_EQ(fs::file_size(dir_ / "empty.png"), 0u);
}

TEST_F(SavePalette, EndsTheSuspensionOnCancelAndOnEveryFailure) {
  answer(std::nullopt);
  auto cancelled = save_palette_png(app_, "iVBORw==", "p.png");
  ASSERT_TRUE(cancelled.ok());
  EXPECT_FALSE(*cancelled);
  expect_suspended_then_resumed();

  // The first two answers fail when the file is opened, since O_CREAT makes a file but no missing
  // folder and a directory cannot be opened for writing. The third fails earlier, while the
  // address is converted to a path.
  const std::pair<fs::path, const char*> failures[] = {
      {dir_ / "missing-folder" / "p.png", "No such file or directory (os error 2)"},
      {dir_, "Is a directory (os error 21)"},
      {"sftp://host/p.png", "URL is not a valid path"},
  };
  for (const auto& [where, text] : failures) {
    // A fresh app starts with an empty call list, which the exact comparison in
    // expect_suspended_then_resumed needs.
    app_ = std::make_shared<shell::testing::FakeApp>();
    app_->add_window("palette");
    answer(where);
    auto r = save_palette_png(app_, "iVBORw==", "p.png");
    ASSERT_FALSE(r.ok()) << where;
    EXPECT_EQ(r.error(), text);
    expect_suspended_then_resumed();
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing-folder"));
}

TEST_F(SavePalette, ABadPayloadOpensNoDialogAndTouchesNoWindow) {
  // An answer is installed although no dialog is expected: if one did open, the call list and the
  // file check would both show it.
  answer(dir_ / "never.png");
  auto r = save_palette_png(app_, "data:image/jpeg;base64,/9j/", "p.png");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "invalid byte 0x3a (':') at offset 4");
  EXPECT_TRUE(app_->calls().empty());
  EXPECT_FALSE(fs::exists(dir_ / "never.png"));
}

}  // namespace
}  // namespace mirvane::commands::palette_png
