/*
 * Checks the decoder and the component comparison on plain strings, and the lookup on a real
 * folder tree. The fixture builds that tree afresh for each lookup test: a served folder with
 * links that stay inside it and links that leave it, a sibling whose name starts with the served
 * folder's name, and a folder outside. The last two tests go further than single lookups: one
 * hands decoded paths to a scope, the other asks the same scope again once its root exists.
 */
#include "shell/portable/local_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace mirvane::shell {
namespace {

namespace fs = std::filesystem;

TEST(DecodeUrlPath, PercentEscapesBecomeBytesAndBadOnesAreRefused) {
  struct Case {
    std::string_view in;
    const char* out;  // nullptr: refused
  };
  // The explicit length 5 keeps the bytes from the NUL on; built from the bare literal, the view
  // would end at "/a/" and decode without an error.
  const Case cases[] = {
      {"/a/with%20space.txt", "/a/with space.txt"},
      {"/a/%C3%A9t%C3%A9.png", "/a/\xC3\xA9t\xC3\xA9.png"},
      {"/a/\xC3\xA9.png", "/a/\xC3\xA9.png"},  // raw UTF-8 is kept
      {"/a/b+c", "/a/b+c"},
      {"/a%2fb", "/a/b"},
      {"/%41%62", "/Ab"},
      {"/a/%00x", nullptr},
      {std::string_view("/a/\0x", 5), nullptr},
      {"/a/%4", nullptr},
      {"/a/%", nullptr},
      {"/a/%zz", nullptr},
  };
  for (const auto& c : cases) {
    auto r = decode_url_path(c.in);
    if (c.out) {
      // A failure has to end the test here, since the next line reads the value.
      ASSERT_TRUE(r.ok()) << c.in;
      EXPECT_EQ(*r, c.out);
    } else {
      ASSERT_FALSE(r.ok()) << c.in;
      EXPECT_EQ(r.error(), "invalid path encoding");
    }
  }
}

TEST(PathIsWithin, ComparesWholeComponents) {
  EXPECT_TRUE(path_is_within("/a/b/c", "/a/b"));
  EXPECT_TRUE(path_is_within("/a/b", "/a/b"));
  // This root ends in an empty component, which meets "c" in the path and must still count as a
  // match.
  EXPECT_TRUE(path_is_within("/a/b/c", "/a/b/"));
  EXPECT_FALSE(path_is_within("/a/bc", "/a/b"));
  EXPECT_FALSE(path_is_within("/a", "/a/b"));
  // "/" is a single component, the one every absolute path starts with.
  EXPECT_TRUE(path_is_within("/anything", "/"));
}

class LocalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test programs that run at the same time out of each other's tree;
    // whatever an earlier one with the same number left is removed first.
    base_ = fs::temp_directory_path() / ("mirvane-local-files-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_ / "res" / "sub");
    fs::create_directories(base_ / "resx");
    fs::create_directories(base_ / "outside");
    write(base_ / "res" / "index.html", "<p>page</p>");
    write(base_ / "res" / "with space.txt", "spaced");
    write(base_ / "res" / "\xC3\xA9t\xC3\xA9.txt", "accent");
    write(base_ / "res" / "sub" / "page.html", "sub");
    write(base_ / "resx" / "sibling.txt", "sibling");
    write(base_ / "outside" / "secret.txt", "secret");
    fs::create_symlink(base_ / "outside" / "secret.txt", base_ / "res" / "link-out.txt");
    fs::create_directory_symlink(base_ / "outside", base_ / "res" / "dir-out");
    fs::create_symlink(base_ / "res" / "index.html", base_ / "res" / "link-in.html");
  }
  void TearDown() override { fs::remove_all(base_); }
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

  fs::path base_;
};

TEST_F(LocalFiles, OnlyRegularFilesInsideARootAreServed) {
  // The second root does not exist during this test: it must neither stop the lookups in the first
  // nor let anything in.
  const LocalFileScope scope({base_ / "res", base_ / "not-created-yet"});
  struct Case {
    std::string path;  // as decoded from the URL
    LocalFileStatus status;
  };
  const std::string b = base_.string();
  const Case cases[] = {
      {b + "/res/index.html", LocalFileStatus::Ok},
      {b + "/res/sub/page.html", LocalFileStatus::Ok},
      {b + "/res/with space.txt", LocalFileStatus::Ok},
      {b + "/res/\xC3\xA9t\xC3\xA9.txt", LocalFileStatus::Ok},
      {b + "/res/link-in.html", LocalFileStatus::Ok},           // a link that stays inside
      {b + "/res/./sub//page.html", LocalFileStatus::Ok},
      {b + "/res/missing.html", LocalFileStatus::NotFound},
      {b + "/outside/secret.txt", LocalFileStatus::Forbidden},  // outside every root
      {b + "/res/../outside/secret.txt", LocalFileStatus::Forbidden},  // traversal
      {b + "/res/sub/../index.html", LocalFileStatus::Forbidden},      // ".." is never accepted
      {b + "/res/link-out.txt", LocalFileStatus::Forbidden},           // symlink out
      {b + "/res/dir-out/secret.txt", LocalFileStatus::Forbidden},     // folder link out
      {b + "/resx/sibling.txt", LocalFileStatus::Forbidden},           // same-prefix sibling
      {b + "/res", LocalFileStatus::Forbidden},                        // a folder
      {b + "/res/sub", LocalFileStatus::Forbidden},
      {b + "/outside/missing.txt", LocalFileStatus::Forbidden},  // existence outside not told
      {"/dev/null", LocalFileStatus::Forbidden},
      {"res/index.html", LocalFileStatus::Forbidden},  // relative
      {"", LocalFileStatus::Forbidden},
      {b + std::string("/res/index.html\0.png", 21), LocalFileStatus::Forbidden},  // NUL
  };
  for (const auto& c : cases) {
    const auto got = scope.resolve(fs::path(c.path));
    EXPECT_EQ(got.status, c.status) << c.path;
    // The message repeats the path as it was asked for, so a link that leads out does not show its
    // target.
    if (got.status == LocalFileStatus::Forbidden) {
      EXPECT_EQ(got.message, "forbidden path: " + fs::path(c.path).string());
    }
  }
  const auto ok = scope.resolve(base_ / "res" / "with space.txt");
  ASSERT_EQ(ok.status, LocalFileStatus::Ok);
  EXPECT_EQ(ok.size, 6u);
  // The temporary folder may itself lie behind a link, so the expected path is the canonical one.
  EXPECT_EQ(ok.path, fs::canonical(base_ / "res" / "with space.txt"));
}

TEST_F(LocalFiles, DecodedUrlPathsReachFilesWithSpacesAndNonAscii) {
  const LocalFileScope scope({base_ / "res"});
  for (const char* encoded : {"/with%20space.txt", "/%C3%A9t%C3%A9.txt"}) {
    auto decoded = decode_url_path(base_.string() + "/res" + encoded);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(scope.resolve(*decoded).status, LocalFileStatus::Ok) << encoded;
  }
}

TEST_F(LocalFiles, ARootCreatedLaterIsServedFromThen) {
  const fs::path later = base_ / "later";
  const LocalFileScope scope({later});
  // While the root is missing no path counts as inside, so the missing file is Forbidden here and
  // not NotFound.
  EXPECT_EQ(scope.resolve(later / "a.png").status, LocalFileStatus::Forbidden);
  fs::create_directories(later);
  write(later / "a.png", "png");
  // The scope is the one made before the folder existed, so this holds only if roots are resolved
  // on each lookup.
  EXPECT_EQ(scope.resolve(later / "a.png").status, LocalFileStatus::Ok);
}

}  // namespace
}  // namespace mirvane::shell
