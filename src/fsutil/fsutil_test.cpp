/*
 * Exercises the file helpers on real files, mostly in a temporary folder that each test makes and
 * removes for itself. Failures are compared by their exact text, and successful writes by content,
 * mode and the number of entries left in the folder. The rename hook and the umask belong to the
 * whole process, so the tests that change them put them back before any assertion that can return
 * early.
 */
#include "fsutil/fsutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace mirvane::fsutil;

namespace {

// Owns a fresh folder for one test and removes it with its contents on every way out of the test,
// a failed ASSERT or a skip included.
struct TempDir {
  fs::path dir;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "fsutil-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, hence the mutable string.
    dir = ::mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    // A test may have taken the write permission away, and remove_all could not empty the folder
    // without it. The error_code forms keep the destructor from throwing.
    fs::permissions(dir, fs::perms::owner_all, ec);
    fs::remove_all(dir, ec);
  }
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts names starting with a dot too, so a leftover temporary file of write_file_atomic would
// show up.
std::size_t entries(const fs::path& d) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(d), {}));
}

}  // namespace

TEST(OsErrorText, IsTheUntranslatedMessageWithTheCode) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
  // An std::errc makes a generic-category code, which must get the same text as a plain errno.
  EXPECT_EQ(os_error_text(std::make_error_code(std::errc::no_space_on_device)),
            "No space left on device (os error 28)");
}

TEST(Utf8, AcceptsWellFormedAndRejectsTheClassicMistakes) {
  struct Case { std::string bytes; bool ok; };
  // Some lead bytes narrow the range of the second byte: E0 needs at least A0, ED allows at most
  // 9F and F4 at most 8F. So E0 80, ED A0 and F4 90 all fail on their second byte, while F4 8F BF
  // BF is the highest sequence accepted.
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xEF\xBB\xBF{}", true},           // a BOM is valid UTF-8
      {"\xC3\xB1", true},                 // ñ
      {"\xF0\x9F\x8E\xA8", true},         // U+1F3A8
      {"\xF4\x8F\xBF\xBF", true},         // U+10FFFF
      {"\xC3", false},                    // truncated
      {"\xE2\x82", false},                // truncated
      {"\xC0\xAF", false},                // overlong
      {"\xE0\x80\xAF", false},            // overlong
      {"\xED\xA0\x80", false},            // surrogate
      {"\xF4\x90\x80\x80", false},        // above U+10FFFF
      {"\xFF", false},
      {"a\x80", false},                   // stray continuation
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.ok) << testing::PrintToString(c.bytes);
}

TEST(ReadFile, AnswersTheCauseText) {
  TempDir t;
  auto missing = read_file_utf8(t.dir / "nope.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  // E9 announces a three-byte sequence, but the file ends right after it.
  std::ofstream(t.dir / "latin1.txt", std::ios::binary) << "caf\xE9";
  auto bad = read_file_utf8(t.dir / "latin1.txt");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "stream did not contain valid UTF-8");
  // The same file reads well as bytes, so the refusal above came from the UTF-8 check and not from
  // the read.
  EXPECT_TRUE(read_file_bytes(t.dir / "latin1.txt").ok());

  // Opening a folder for reading succeeds and the read then fails, so this covers the error path
  // after the open.
  auto dir = read_file_utf8(t.dir);
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error(), "Is a directory (os error 21)");
}

TEST(WriteFileAtomic, ReplacesTheFileAndLeavesNoTemporary) {
  TempDir t;
  const fs::path f = t.dir / "config.json";
  ASSERT_TRUE(write_file_atomic(f, "first").ok());
  // The first write created the file; this one replaces it and takes over its mode.
  ASSERT_TRUE(write_file_atomic(f, "second, longer").ok());
  EXPECT_EQ(slurp(f), "second, longer");
  EXPECT_EQ(entries(t.dir), 1u);
  struct stat st;
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  // The temporary file starts as 0600, so these bits come from the later fchmod: with a umask of
  // 022 the new file gets 0666 less 022, which is 0644.
  EXPECT_NE(st.st_mode & 0044, 0u) << "a settings file is not made private by the temp file";
}

TEST(WriteFileAtomic, AFailedRenameKeepsTheOldFileWhole) {
  TempDir t;
  const fs::path f = t.dir / "config.json";
  ASSERT_TRUE(write_file_atomic(f, "old settings").ok());
  // The hook runs once the temporary file is complete, and its result is treated as the rename's
  // errno.
  set_before_rename_hook_for_tests([](const fs::path&, const fs::path&) { return ENOSPC; });
  auto r = write_file_atomic(f, "new settings that never land");
  // Reset before the ASSERT, which may leave the test; a hook left in place would fail the writes
  // of later tests.
  set_before_rename_hook_for_tests(nullptr);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No space left on device (os error 28)");
  EXPECT_EQ(slurp(f), "old settings");
  EXPECT_EQ(entries(t.dir), 1u) << "the temporary file is cleaned up";
}

TEST(WriteFileAtomic, MissingOrReadOnlyFolderAnswersTheCause) {
  TempDir t;
  // The temporary file is made beside its target, so a missing folder already fails there.
  auto missing = write_file_atomic(t.dir / "sub" / "x.json", "{}");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  // Skips only the second half; the missing-folder checks have run by now.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  // Without write permission no temporary file can be created, which gives EACCES, 13.
  fs::permissions(t.dir, fs::perms::owner_read | fs::perms::owner_exec);
  auto ro = write_file_atomic(t.dir / "x.json", "{}");
  ASSERT_FALSE(ro.ok());
  EXPECT_EQ(ro.error(), "Permission denied (os error 13)");
}

TEST(Utf8Lossy, ReplacesEachBadByteAndKeepsTheRest) {
  EXPECT_EQ(utf8_lossy("/home/ana/caf\xC3\xA9"), "/home/ana/caf\xC3\xA9");
  // E9 wants two continuation bytes and "/" is not one, so E9 alone is replaced and "/" is kept.
  EXPECT_EQ(utf8_lossy("/tmp/caf\xE9/x"), "/tmp/caf\xEF\xBF\xBD/x");
  // After a bad sequence decoding moves on by one byte, so the three bytes of a surrogate give
  // three replacement characters.
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(WriteFileAtomic, ALinkedFileIsReplacedBehindItsLink) {
  TempDir t;
  fs::create_directories(t.dir / "dotfiles");
  const fs::path real = t.dir / "dotfiles" / "config.json";
  const fs::path link = t.dir / "config.json";
  ASSERT_TRUE(write_file_atomic(real, "old").ok());
  fs::create_symlink(real, link);
  // A rename onto the link's own name would put a plain file in its place; the link has to be
  // resolved first.
  ASSERT_TRUE(write_file_atomic(link, "new").ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(real), "new");
}

// The folders a first run makes hold the user's files: the user's alone, whatever the umask (002
// with a group of one's own, or one that takes the owner's own bits), and what was there stays.
TEST(MakePrivateFolders, MakesWhatIsMissingForTheUserAloneAndLeavesTheRest) {
  TempDir t;
  const fs::path there = t.dir / "there";
  fs::create_directory(there);
  // Set explicitly, since the mode given by create_directory depends on the umask. 0770 differs
  // from 0700, so an unwanted change would show.
  fs::permissions(there, fs::perms::owner_all | fs::perms::group_all, fs::perm_options::replace);
  // 0277 is the hard one: mkdir with 0700 gives 0500, and an ordinary user could not create the
  // next folder inside that until the mode is corrected.
  for (const mode_t umask : {mode_t{002}, mode_t{022}, mode_t{077}, mode_t{0277}}) {
    SCOPED_TRACE(umask);
    // The umask is printed in decimal, so 022 gives "u18". Each round has its own name and starts
    // with three missing levels.
    const fs::path made = there / ("u" + std::to_string(umask)) / "share" / "app";
    const mode_t was = ::umask(umask);
    const auto r = make_private_folders(made);
    // Repeated under the same umask: folders that already exist must count as success.
    const auto again = make_private_folders(made);
    ::umask(was);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(again.ok()) << again.error();
    // The parents are made on the way to the last folder and must be just as private.
    for (const fs::path& folder : {made, made.parent_path(), made.parent_path().parent_path()}) {
      struct stat st {};
      ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
      EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
    struct stat st {};
    ASSERT_EQ(::stat(there.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0770u) << "a folder that was there changed";
  }
  std::ofstream(t.dir / "file") << "in the way";
  // Here mkdir reports that the name exists, and the stat after it finds no folder.
  EXPECT_EQ(make_private_folders(t.dir / "file").error(), "Not a directory (os error 20)");
  // Here mkdir itself answers ENOTDIR, because a file stands where a parent folder is needed.
  EXPECT_EQ(make_private_folders(t.dir / "file" / "below").error(), "Not a directory (os error 20)");
  // A link to a folder will do, as the folder it names.
  fs::create_directory_symlink(there, t.dir / "link");
  EXPECT_TRUE(make_private_folders(t.dir / "link").ok());
}
