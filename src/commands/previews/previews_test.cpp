/*
 * Drives `get_preview_with` and `path_is_dir` on real files in a temporary tree, with scripted
 * ways in place of real rendering. The fixture holds the tree's root, a fake app whose local-data
 * folder lies under it, and one `FakeWays` whose switches and content a test changes between
 * requests. The preview tests judge by the returned path, the bytes in that file and the number of
 * ways called, so a cache hit shows as an unchanged count. Rendering logs to stdout; a capture of
 * it must be ended before the next one begins.
 */
#include "commands/previews/previews.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <fstream>
#include <thread>

#include "commands/previews/preview_keys.h"
#include "shell/testing/fake_app.h"

namespace mirvane::commands::previews {
namespace {
namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing preview shows up as a failed
// comparison.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// Replaces the whole content. The stream is a temporary, closed at the end of the statement, so
// the bytes can be read back at once.
void write_all(const fs::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Scripted ways: each counts its calls, remembers the size and writes its own name.
struct FakeWays {
  bool desktop_ok = true, decoded_ok = true, icon_ok = true;
  std::atomic<int> calls{0};
  std::atomic<std::uint32_t> last_size{0};
  // Follows the way's name in a successful file, so changing it tells a fresh render from a kept
  // one: "desktop:v1" against "desktop:v2".
  std::string content = "image";

  // `ok` is captured by reference, so a switch flipped after the way was made still counts; this
  // object must outlive the ways it hands out.
  RenderWay way(const bool& ok, std::string name) {
    return [this, &ok, name](const std::string&, std::uint32_t size, const fs::path& out) {
      ++calls;
      last_size = size;
      if (!ok) {
        // The failing way leaves a file on purpose, to show whether the caller removes it.
        write_all(out, "partial");
        return false;
      }
      write_all(out, name + ":" + content);
      return true;
    };
  }
  PreviewRenderers ways() {
    return {way(desktop_ok, "desktop"), way(decoded_ok, "decoded"), way(icon_ok, "icon")};
  }
};

class Previews : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` writes the final name over the X's, so the template must be a writable array.
    char tmpl[] = "/tmp/mirvane-previews-XXXXXX";
    root_ = mkdtemp(tmpl);
    app_.set_folder(shell::Folder::LocalData, root_ / "local");
    fs::create_directories(root_ / "files");
  }
  void TearDown() override { fs::remove_all(root_); }

  // The ways are rebuilt for each request but all refer to `fake_`, so its counts add up over a
  // test.
  Result<std::optional<std::string>> preview(std::string_view path, std::uint32_t px = 64,
                                             bool fold = false) {
    return get_preview_with(app_, path, px, fake_.ways(), fold);
  }
  fs::path file(const std::string& name, std::string_view content = "data") {
    fs::path p = root_ / "files" / name;
    write_all(p, content);
    return p;
  }
  fs::path thumbs() const { return root_ / "local" / "cajon" / "thumbs"; }

  fs::path root_;
  shell::testing::FakeApp app_;
  FakeWays fake_;
};

TEST_F(Previews, NoPreviewForBlankTextsWebAddressesAndFolders) {
  fs::create_directories(root_ / "files" / "dir");
  fs::create_directory_symlink(root_ / "files" / "dir", root_ / "files" / "link");
  // The link must count as the folder it leads to, and the upper-case scheme as a web address like
  // the lower-case one.
  for (std::string path : {std::string(" \t "), std::string("https://example.org/a.png"),
                           std::string("http://example.org/a.png"),
                           std::string("HTTPS://example.org/a.png"),
                           (root_ / "files" / "dir").string(), (root_ / "files" / "link").string()}) {
    auto r = preview(path);
    ASSERT_TRUE(r.ok()) << path;
    EXPECT_FALSE(r->has_value()) << path;
  }
  EXPECT_EQ(fake_.calls, 0);
}

// A NUL would cut the name short at the system call and preview another file.
TEST_F(Previews, ATargetWithANulNamesNothing) {
  const fs::path real = file("real.png");
  // The explicit length keeps the NUL: five bytes, where a plain C string would end at the first
  // and add nothing.
  auto r = preview(real.string() + std::string("\0.txt", 5));
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->has_value());
  EXPECT_EQ(fake_.calls, 0);
}

TEST_F(Previews, UnresolvableLocalDataFolderIsTheOnlyEarlyFailure) {
  shell::testing::FakeApp bare;
  // The file exists and the ways would succeed, so the error can only come from `bare` having no
  // local-data folder set.
  auto r = get_preview_with(bare, file("a.png").string(), 64, fake_.ways(), false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "unknown path");
}

TEST_F(Previews, RendersOnceThenAnswersFromTheCache) {
  const fs::path target = file("a.png");
  ::testing::internal::CaptureStdout();
  // The blanks are trimmed and 4000 is lowered to 512, as the log line and `last_size` show below.
  auto first = preview("  " + target.string() + " ", 4000);
  const std::string log = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(first.ok() && first->has_value());
  EXPECT_EQ(fake_.calls, 1);
  EXPECT_EQ(fake_.last_size, 512u);
  EXPECT_EQ(log, "[cajon] preview shell \xC2\xB7 " + target.string() + " \xC2\xB7 512px\n");
  EXPECT_EQ(fs::path(**first).parent_path(), thumbs());
  // An icon's name also ends in ".png", so the second test is needed to tell the two kinds apart.
  EXPECT_TRUE((**first).ends_with(".png") && !(**first).ends_with(".icon.png"));
  EXPECT_EQ(read_all(**first), "desktop:image");

  ::testing::internal::CaptureStdout();
  auto again = preview(target.string(), 4000);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(fake_.calls, 1);

  // Another size is another preview; nothing temporary stays behind.
  auto small = preview(target.string(), 0);
  // The requested 0 is raised to the lower limit.
  EXPECT_EQ(fake_.last_size, 32u);
  EXPECT_NE(**small, **first);
  for (const auto& e : fs::directory_iterator(thumbs())) {
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  }
}

TEST_F(Previews, TriesTheWaysInOrderAndNamesIconsApart) {
  const fs::path target = file("notes.txt");
  fake_.desktop_ok = false;
  ::testing::internal::CaptureStdout();
  auto decoded = preview(target.string(), 100);
  EXPECT_EQ(read_all(**decoded), "decoded:image");

  fake_.decoded_ok = false;
  // One pixel more makes another key. At 100 the decoded image just cached would be the answer and
  // the icon way would not be reached.
  auto icon = preview(target.string(), 101);
  const std::string log = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(icon->has_value());
  EXPECT_TRUE((**icon).ends_with(".icon.png"));
  EXPECT_EQ(read_all(**icon), "icon:image");
  EXPECT_NE(log.find("[cajon] preview icon \xC2\xB7 "), std::string::npos);

  // An icon in the cache is a hit as well.
  const int calls = fake_.calls;
  EXPECT_EQ(*preview(target.string(), 101), *icon);
  EXPECT_EQ(fake_.calls, calls);
}

TEST_F(Previews, RemembersTargetsNoWayCouldImageUntilTheyChange) {
  const fs::path target = file("odd.bin", "1");
  fake_.desktop_ok = fake_.decoded_ok = fake_.icon_ok = false;
  EXPECT_FALSE(preview(target.string())->has_value());
  // One call for each way. The second request adds none, because the failure is remembered.
  EXPECT_EQ(fake_.calls, 3);
  EXPECT_FALSE(preview(target.string())->has_value());
  EXPECT_EQ(fake_.calls, 3);
  // All three ways wrote "partial" before failing, so a regular file here would be one the caller
  // did not remove.
  for (const auto& e : fs::directory_iterator(thumbs())) {
    EXPECT_FALSE(e.is_regular_file()) << "left behind: " << e.path();
  }

  write_all(target, "12");  // a new size makes a new key
  fake_.icon_ok = true;
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(preview(target.string())->has_value());
  ::testing::internal::GetCapturedStdout();
}

TEST_F(Previews, AGoneTargetShowsItsLastCopyPngBeforeIcon) {
  const fs::path target = file("gone.png");
  ::testing::internal::CaptureStdout();
  fake_.desktop_ok = fake_.decoded_ok = false;
  auto icon = preview(target.string());  // leaves last_<key>.icon.png
  fake_.desktop_ok = true;
  write_all(target, "changed");
  auto png = preview(target.string());  // a new key: leaves last_<key>.png as well
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(icon->has_value() && png->has_value());

  // This key is made from the path text and the size, not from the file's state, so it can still
  // be found once the file is gone.
  const std::string last = preview_cache_key(target.string(), 64);
  fs::remove(target);
  auto answer = preview(target.string());
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ(fs::path(**answer), thumbs() / "last" / (last + ".png"));
  EXPECT_EQ(read_all(**answer), "desktop:image");

  fs::remove(thumbs() / "last" / (last + ".png"));
  EXPECT_EQ(fs::path(**preview(target.string())), thumbs() / "last" / (last + ".icon.png"));
  fs::remove(thumbs() / "last" / (last + ".icon.png"));
  EXPECT_FALSE(preview(target.string())->has_value());
  // The size is part of the key, and nothing was ever rendered at 65.
  EXPECT_FALSE(preview(target.string(), 65)->has_value());
}

TEST_F(Previews, RendersReplaceTheLastCopyButCacheHitsOnlyFillAGap) {
  const fs::path target = file("a.png");
  const fs::path last = thumbs() / "last" / (preview_cache_key(target.string(), 64) + ".png");
  ::testing::internal::CaptureStdout();
  fake_.content = "v1";
  auto v1 = preview(target.string());
  EXPECT_EQ(read_all(last), "desktop:v1");

  // Marks the copy with bytes no way writes, so that any overwriting would show.
  write_all(last, "kept");
  ASSERT_TRUE(preview(target.string()).ok());  // a hit leaves an existing copy alone
  EXPECT_EQ(read_all(last), "kept");
  fs::remove(last);
  ASSERT_TRUE(preview(target.string()).ok());  // and fills a missing one
  EXPECT_EQ(read_all(last), "desktop:v1");

  fake_.content = "v2";
  write_all(target, "new content");
  auto v2 = preview(target.string());
  ::testing::internal::GetCapturedStdout();
  EXPECT_NE(**v2, **v1);
  EXPECT_TRUE(fs::exists(**v1)) << "old cache files stay";
  EXPECT_EQ(read_all(last), "desktop:v2");
}

// On a case-sensitive file system two names that differ in case are two files: a deleted one
// must not be answered with the other's image.
TEST_F(Previews, CaseFoldingOnlyWhereTheFileSystemIgnoresCase) {
  const fs::path upper = file("Photo.png", "upper");
  const fs::path lower = file("photo.png", "lower");
  ::testing::internal::CaptureStdout();
  fake_.content = "upper";
  ASSERT_TRUE(preview(upper.string()).ok());
  fs::remove(lower);
  // Unfolded, the two spellings have different keys, so the last copy kept for Photo.png is not
  // offered for photo.png.
  EXPECT_FALSE(preview(lower.string())->has_value());

  // Folded, as on a case-insensitive system, spellings share their files.
  auto folded = preview(upper.string(), 64, true);
  ::testing::internal::GetCapturedStdout();
  // No file has this spelling, so nothing can be rendered and only the folded key can lead to an
  // image.
  const std::string other = (root_ / "FILES/PHOTO.PNG").string();
  auto gone = preview(" " + other, 64, true);  // not on disk: answered by the shared last copy
  ASSERT_TRUE(gone.ok() && gone->has_value());
  EXPECT_EQ(fs::path(**gone).parent_path(), thumbs() / "last");
  EXPECT_EQ(read_all(**gone), read_all(**folded));
}

// Two requests for one new target render at the same moment; each writes its own temporary
// file, so both finish with the shared name and neither deletes the other's work.
TEST_F(Previews, SimultaneousRequestsForOneTargetBothSucceed) {
  const fs::path target = file("same.png");
  // Holds each render until the other has also written "half". Both requests must therefore reach
  // the way: if one were answered without rendering, the other would wait for ever.
  std::barrier both(2);
  // The other two ways stay empty, and calling an empty `std::function` throws, so this test
  // relies on the first way succeeding.
  PreviewRenderers ways;
  ways.desktop_image = [&](const std::string&, std::uint32_t, const fs::path& out) {
    write_all(out, "half");
    both.arrive_and_wait();
    write_all(out, "done");
    return true;
  };
  // Both start as errors, so a thread that never stored its answer fails the checks below.
  Result<std::optional<std::string>> a = make_error("unset"), b = make_error("unset");
  ::testing::internal::CaptureStdout();
  std::thread ta([&] { a = get_preview_with(app_, target.string(), 64, ways, false); });
  std::thread tb([&] { b = get_preview_with(app_, target.string(), 64, ways, false); });
  ta.join();
  tb.join();
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(**a, **b);
  EXPECT_EQ(read_all(**a), "done");
}

TEST_F(Previews, PathIsDirFollowsLinksAndReportsMissingPaths) {
  fs::create_directories(root_ / "d");
  fs::create_directory_symlink(root_ / "d", root_ / "dl");
  const fs::path f = file("f.txt");
  EXPECT_TRUE(*path_is_dir((root_ / "d").string()));
  EXPECT_TRUE(*path_is_dir((root_ / "dl").string()));
  EXPECT_FALSE(*path_is_dir(f.string()));
  auto missing = path_is_dir((root_ / "nope").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // With the blank in front the text is a relative path, which names nothing here.
  EXPECT_FALSE(path_is_dir(" " + (root_ / "d").string()).ok()) << "not trimmed";
  // Two bytes, a NUL and an "x". Cut at the NUL, the path would name the existing folder and
  // answer true.
  auto nul = path_is_dir((root_ / "d").string() + std::string("\0x", 2));
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error(), "file name contained an unexpected NUL byte");
}

}  // namespace
}  // namespace mirvane::commands::previews
