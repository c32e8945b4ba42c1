/*
 * Runs the copy and read commands against an in-memory port and a temporary folder of real files,
 * so path filtering and link following meet the actual file system. The fake stores what a copy
 * writes and serves later reads from it, which lets a test copy and read back, or plant offers
 * directly to imitate another program. Each test gets a new fixture, so neither clipboard content
 * nor injected errors carry over.
 */
#include "desktop/clipboard/clipboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fsutil/file_list.h"

namespace mirvane::desktop::clipboard {
namespace {

namespace fs = std::filesystem;
using fsutil::encode_gnome_copied_files;
using fsutil::encode_uri_list;
using fsutil::file_uri_from_path;
using fsutil::kGnomeCopiedFilesTarget;
using fsutil::kUriListTarget;

// Keeps what was written and answers reads from it, like a clipboard that we own; a read or
// write error can be injected.
class FakeClipboard final : public ClipboardPort {
 public:
  // At most one of text and offers holds content after a write, since each successful write clears
  // the other.
  std::optional<std::string> text;
  std::vector<ClipboardOffer> offers;
  // Counts attempts, failed ones included, so zero proves that the port was never asked to write.
  int writes = 0;
  std::optional<std::string> write_error;
  std::optional<std::string> read_error;
  std::vector<std::string> asked;  // the targets of the last read, in order

  Result<void> write_text(std::string t) override {
    ++writes;
    if (write_error) return make_error(*write_error);
    text = std::move(t);
    offers.clear();
    return {};
  }
  Result<void> write_offers(std::vector<ClipboardOffer> o) override {
    ++writes;
    if (write_error) return make_error(*write_error);
    text.reset();
    offers = std::move(o);
    return {};
  }
  // The outer loop runs over the targets, so the caller's preference decides and not the order of
  // the stored offers. With the GNOME form stored first and the URI list asked for first, the URI
  // list is returned.
  Result<std::optional<ClipboardOffer>> read_first(
      std::span<const std::string_view> targets) override {
    asked.assign(targets.begin(), targets.end());
    if (read_error) return make_error(*read_error);
    for (std::string_view t : targets)
      for (const auto& o : offers)
        if (o.target == t) return std::optional<ClipboardOffer>(o);
    return std::optional<ClipboardOffer>();
  }
};

class ClipboardFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() /
           ("mirvane-clip-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "folder");
    std::ofstream(dir_ / "file one.txt") << "x";
    // Both links exist as directory entries but differ once followed: one reaches a folder, the
    // other has no target and so counts as missing.
    fs::create_directory_symlink(dir_ / "folder", dir_ / "link to folder");
    fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
    saved_cwd_ = fs::current_path();
  }
  void TearDown() override {
    // Leaves the temporary folder before deleting it, as a test may have made it the current
    // folder and the next test must not start in a removed one.
    fs::current_path(saved_cwd_);
    fs::remove_all(dir_);
  }
  std::string p(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
  fs::path saved_cwd_;
  FakeClipboard clip_;
};

// Five paths go in and three come out: "missing" and "dangling" are dropped from between the
// others without disturbing their order.
TEST_F(ClipboardFiles, CopiesTheExistingPathsInBothFormsInOrder) {
  const std::vector<std::string> paths = {p("missing"), p("folder"), p("dangling"),
                                          p("file one.txt"), p("link to folder")};
  ASSERT_TRUE(copy_files_to_clipboard(clip_, paths).ok());
  const std::vector<std::string> uris = {file_uri_from_path(p("folder")),
                                         file_uri_from_path(p("file one.txt")),
                                         file_uri_from_path(p("link to folder"))};
  ASSERT_EQ(clip_.offers.size(), 2u);
  EXPECT_EQ(clip_.offers[0].target, kUriListTarget);
  EXPECT_EQ(clip_.offers[0].bytes, encode_uri_list(uris));
  EXPECT_EQ(clip_.offers[1].target, kGnomeCopiedFilesTarget);
  EXPECT_EQ(clip_.offers[1].bytes, encode_gnome_copied_files(uris));

  // Read back: the same paths in the same order, folders told apart (links followed).
  const auto entries = clipboard_file_paths(clip_);
  ASSERT_TRUE(entries.ok());
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].path, p("folder"));
  EXPECT_TRUE((*entries)[0].isDir);
  EXPECT_EQ((*entries)[1].path, p("file one.txt"));
  EXPECT_FALSE((*entries)[1].isDir);
  EXPECT_EQ((*entries)[2].path, p("link to folder"));
  EXPECT_TRUE((*entries)[2].isDir);
  // Both targets are recorded although the first one matched, because the whole preference list
  // goes to the port in a single read.
  EXPECT_EQ(clip_.asked, (std::vector<std::string>{std::string(kUriListTarget),
                                                   std::string(kGnomeCopiedFilesTarget)}));
}

TEST_F(ClipboardFiles, RelativePathsBecomeAbsoluteAgainstTheCurrentFolder) {
  fs::current_path(dir_);
  const std::vector<std::string> paths = {"file one.txt", "./folder/../folder"};
  ASSERT_TRUE(copy_files_to_clipboard(clip_, paths).ok());
  // The dot segments survive in the expected URI: the path is only prefixed with the current
  // folder, not normalised.
  EXPECT_EQ(clip_.offers[1].bytes,
            "copy\n" + file_uri_from_path(p("file one.txt")) + "\n" +
                file_uri_from_path(dir_.string() + "/./folder/../folder"));
}

TEST_F(ClipboardFiles, NothingToCopyIsNoFilesAndLeavesTheClipboardAlone) {
  // Covers an empty list and a list whose entries each fail in their own way: no such file, a link
  // without a target, and an empty string.
  for (const std::vector<std::string>& paths :
       {std::vector<std::string>{}, {p("missing"), p("dangling"), ""}}) {
    const auto r = copy_files_to_clipboard(clip_, paths);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "no files");
  }
  EXPECT_EQ(clip_.writes, 0);
}

TEST_F(ClipboardFiles, PortErrorsReachTheCaller) {
  clip_.write_error = "set failed";
  EXPECT_EQ(copy_text_to_clipboard(clip_, "x").error(), "set failed");
  // The folder exists, so the call gets past the "no files" check and the error can only come from
  // the port's write.
  EXPECT_EQ(copy_files_to_clipboard(clip_, std::vector<std::string>{p("folder")}).error(),
            "set failed");
  clip_.read_error = "clipboard open failed";
  EXPECT_EQ(clipboard_file_paths(clip_).error(), "clipboard open failed");
}

TEST_F(ClipboardFiles, ReadsEitherFormAndAnswersEmptyWithoutAList) {
  // Text only (an empty text too): no file list.
  ASSERT_TRUE(copy_text_to_clipboard(clip_, "").ok());
  // The optional holds an empty string and not nullopt, which shows that the empty text was
  // written.
  EXPECT_EQ(clip_.text, "");
  auto entries = clipboard_file_paths(clip_);
  ASSERT_TRUE(entries.ok());
  EXPECT_TRUE(entries->empty());

  // Only the file-manager form, with a path gone since and one that is not UTF-8.
  clip_.offers = {{std::string(kGnomeCopiedFilesTarget),
                   "copy\n" + file_uri_from_path(p("gone")) + "\nfile:///bad%FF\n" +
                       file_uri_from_path(p("folder"))}};
  entries = clipboard_file_paths(clip_);
  ASSERT_TRUE(entries.ok());
  // Three URIs give two entries: %FF decodes to a byte that is never valid in UTF-8, so that path
  // is left out, while the missing one stays.
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].path, p("gone"));
  EXPECT_FALSE((*entries)[0].isDir);
  EXPECT_EQ((*entries)[1].path, p("folder"));
  EXPECT_TRUE((*entries)[1].isDir);

  // A URI list of web addresses (a browser's link) is no file list.
  clip_.offers = {{std::string(kUriListTarget), "https://example.com/\r\n"}};
  // The target matches here, so the bytes do reach the decoder; it yields no paths, and the answer
  // is an empty list, not an error.
  entries = clipboard_file_paths(clip_);
  ASSERT_TRUE(entries.ok());
  EXPECT_TRUE(entries->empty());
}

}  // namespace
}  // namespace mirvane::desktop::clipboard
