#include "shell/facilities/opener.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace mirvane::shell {
namespace {

namespace fs = std::filesystem;

struct Recorder {
  std::vector<std::string> uris;
  Opener opener() {
    return Opener([this](const std::string& uri) -> Result<void> {
      uris.push_back(uri);
      return {};
    });
  }
};

TEST(Opener, OnlyMailTelephoneAndWebUrlsReachTheLauncher) {
  struct Case {
    const char* url;
    bool opened;
  };
  const Case cases[] = {
      {"https://example.com/a?b#c", true},
      {"http://example.com", true},
      {"mailto:a@example.com", true},
      {"tel:+34600000000", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"smb://host/share", false},
      {"/usr/bin/xterm", false},
      {"", false},
  };
  for (const auto& c : cases) {
    Recorder rec;
    auto r = rec.opener().open_url(c.url);
    EXPECT_EQ(r.ok(), c.opened) << c.url;
    if (c.opened) {
      EXPECT_EQ(rec.uris, std::vector<std::string>{c.url});
    } else {
      EXPECT_TRUE(rec.uris.empty()) << c.url;
      EXPECT_EQ(r.error(), std::string("Not allowed to open url ") + c.url);
    }
  }
}

TEST(Opener, PathsGoAsEscapedFileUris) {
  const fs::path dir = fs::temp_directory_path() / ("mirvane opener #" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "a b;$(x)\xC3\xA9.txt";
  std::ofstream(file) << "x";

  Recorder rec;
  ASSERT_TRUE(rec.opener().open_path(file).ok());
  ASSERT_EQ(rec.uris.size(), 1u);
  const std::string& uri = rec.uris[0];
  EXPECT_TRUE(uri.starts_with("file:///")) << uri;
  EXPECT_EQ(uri.find(' '), std::string::npos) << uri;
  EXPECT_EQ(uri.find('#'), std::string::npos) << uri;
  gchar* back = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  ASSERT_NE(back, nullptr) << uri;
  EXPECT_EQ(fs::path(back), file);
  g_free(back);

  auto missing = rec.opener().open_path(dir / "missing.txt");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(rec.uris.size(), 1u);
  fs::remove_all(dir);
}

TEST(Opener, AnUpperCaseSchemeIsTheSameAddressHandedOverInLowerCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"HTTPS://example.com/Board", "https://example.com/Board"},
      {"Http://Example.com", "http://Example.com"},
      {"MAILTO:Ana@example.com", "mailto:Ana@example.com"},
  };
  for (const auto& [asked, handed] : cases) {
    Recorder rec;
    ASSERT_TRUE(rec.opener().open_url(asked).ok()) << asked;
    EXPECT_EQ(rec.uris, std::vector<std::string>{handed});
  }
  Recorder rec;
  auto refused = rec.opener().open_url("FILE:///etc/passwd");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Not allowed to open url FILE:///etc/passwd");
  EXPECT_TRUE(rec.uris.empty());
}

TEST(Opener, TheLauncherErrorIsTheAnswer) {
  Opener failing([](const std::string&) -> Result<void> { return make_error("no handler"); });
  auto r = failing.open_url("https://example.com");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "no handler");
}

}  // namespace
}  // namespace mirvane::shell
