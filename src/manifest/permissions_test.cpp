/*
 * Exercises the permission checks through their public functions: grants by label, key and page
 * origin, then the two glob matchers, then file, URL and program scopes. Most tests walk a table
 * of cases and compare both the outcome and the exact refusal text. The file-scope tests share a
 * fixture that builds a real folder tree with symbolic links, because check_fs_path consults the
 * disk. The others need only the static tables.
 */
#include "manifest/permissions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace mirvane::manifest {
namespace {

namespace fs = std::filesystem;

// "stikka-" passes because the star may match nothing, while "stikka" lacks the dash. "Main",
// "main2" and "palette " show that labels match by case and over their full length.
TEST(PermissionSet, WindowLabelsAreMatchedAgainstTheTenPatterns) {
  struct Case {
    const char* label;
    bool allowed;
  };
  const Case cases[] = {
      {"main", true},         {"configurator", true}, {"cajon", true},
      {"recolector", true},   {"orlet", true},        {"stikka-1", true},
      {"stikka-", true},      {"stikka-a-b", true},   {"stikka", false},
      {"lupa", false},        {"", false},            {"Main", false},
      {"main2", false},       {"xstikka-1", false},   {"palette ", false},
  };
  const auto& set = permission_set();
  for (const auto& c : cases) {
    auto r = set.check("plugin:window|set_position", c.label, PageContext::Local);
    EXPECT_EQ(r.ok(), c.allowed) << c.label;
    // EXPECT_EQ above does not end the test, so the error is read only when there really is one.
    if (!c.allowed && !r.ok()) {
      EXPECT_EQ(r.error(), "Command plugin:window|set_position not allowed by ACL");
    }
  }
}

TEST(PermissionSet, CommandsOutsideTheSetAreRefusedWithTheAclText) {
  const auto& set = permission_set();
  // Mostly unlisted commands of facilities that do have rows in the table. "load_config" is
  // refused as well because check knows only the table's keys.
  for (const char* key : {"plugin:window|center", "plugin:window|set_always_on_top",
                          "plugin:dialog|confirm", "plugin:opener|open_path",
                          "plugin:shell|spawn", "plugin:fs|remove", "plugin:nothing|at_all",
                          "load_config"}) {
    auto r = set.check(key, "main", PageContext::Local);
    ASSERT_FALSE(r.ok()) << key;
    EXPECT_EQ(r.error(), std::string("Command ") + key + " not allowed by ACL");
  }
  auto center = set.check("plugin:window|center", "main", PageContext::Local);
  ASSERT_FALSE(center.ok());
  // Spelled out in full, so the wording is pinned without building it from the key.
  EXPECT_EQ(center.error(), "Command plugin:window|center not allowed by ACL");
}

// Walks the whole table, so a new row fails here if "main" cannot call it locally or if it gains a
// grant for remote pages.
TEST(PermissionSet, RemotePagesAreRefusedEverywhere) {
  const auto& set = permission_set();
  // With an empty table the loop would run no checks and the test would pass.
  ASSERT_FALSE(set.table().empty());
  for (const auto& entry : set.table()) {
    EXPECT_TRUE(set.check(entry.key, "main", PageContext::Local).ok()) << entry.key;
    auto r = set.check(entry.key, "main", PageContext::Remote);
    ASSERT_FALSE(r.ok()) << entry.key;
    EXPECT_EQ(r.error(), acl_refusal(entry.key));
  }
}

TEST(PermissionSet, AllowedCallsCarryTheScopesOfTheirGrants) {
  const auto& set = permission_set();
  auto read = set.check("plugin:fs|read_text_file", "stikka-9", PageContext::Local);
  ASSERT_TRUE(read.ok());
  // Three grants match but only one has a nonzero scope, so the list holds a single 1.
  EXPECT_EQ(read->scopes, std::vector<int>{1});
  auto write = set.check("plugin:fs|write_text_file", "main", PageContext::Local);
  ASSERT_TRUE(write.ok());
  EXPECT_EQ(write->scopes, std::vector<int>{2});
  auto exists = set.check("plugin:fs|exists", "main", PageContext::Local);
  ASSERT_TRUE(exists.ok());
  // Allowed with no scopes is a success, not a refusal; only a later path check would turn it
  // down.
  EXPECT_TRUE(exists->scopes.empty());
}

// The star may match nothing, even an empty text, but `?` needs exactly one character, so "a?c"
// rejects "ac".
TEST(GlobMatch, StarAndQuestionMark) {
  EXPECT_TRUE(glob_match("stikka-*", "stikka-"));
  EXPECT_TRUE(glob_match("https://*", "https://example.com/a?b=*"));
  EXPECT_TRUE(glob_match("a*b*c", "axxbyyc"));
  EXPECT_FALSE(glob_match("a*b*c", "axxbyy"));
  EXPECT_TRUE(glob_match("a?c", "abc"));
  EXPECT_FALSE(glob_match("a?c", "ac"));
  EXPECT_TRUE(glob_match("*", ""));
}

TEST(PathGlob, WildcardsNeverStandForALeadingDot) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      // What the user-file scopes allow: any depth, any name, dots inside names included.
      {"**/*", "top.txt", true},
      {"**/*", "Documents/deep/note.txt", true},
      {"**/*", "a.b/v1.2/x.tar.gz", true},
      {"**/*", "trailing.", true},
      {"**/*", "", false},
      // Hidden files and folders, at any depth.
      {"**/*", ".bashrc", false},
      {"**/*", ".ssh/id_ed25519", false},
      {"**/*", ".config/autostart/evil.desktop", false},
      {"**/*", "Documents/.hidden/x.txt", false},
      {"**/*", "Documents/deep/.env", false},
      {"**/*", "..", false},
      {"*", ".profile", false},
      {"?profile", ".profile", false},
      {"*rc", ".bashrc", false},
      {"*/*", "a/.b", false},
      // A dot the pattern spells itself is matched, and only where it spells it.
      {".*", ".bashrc", true},
      {".bashrc", ".bashrc", true},
      {".config/**/*", ".config/autostart/x.desktop", true},
      {".config/**/*", ".config/.hidden/x", false},
      {"**/.git/*", "src/.git/config", true},
      {"*.txt", "notes.txt", true},
      {"*.txt", ".notes.txt", false},
  };
  for (const auto& c : cases) {
    // Prints the pattern and path, since every case fails at this same line.
    EXPECT_EQ(path_glob_match(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;
  }
}

// Each test gets a fresh tree with a home folder, a sibling "home2", an outside folder, hidden
// entries and two links. vars_ points into it, so the user's real folders play no part.
class FileScope : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's trees.
    base_ = fs::temp_directory_path() / ("mirvane-fs-scope-" + std::to_string(::getpid()));
    // Clears what an interrupted run with the same process id may have left behind.
    fs::remove_all(base_);
    fs::create_directories(base_ / "home" / "Documents" / "deep");
    fs::create_directories(base_ / "home" / "Downloads");
    fs::create_directories(base_ / "home2");
    fs::create_directories(base_ / "elsewhere");
    fs::create_directories(base_ / "home" / ".ssh");
    fs::create_directories(base_ / "home" / ".config" / "autostart");
    fs::create_directories(base_ / "home" / "Documents" / ".git");
    touch(base_ / "home" / ".bashrc");
    touch(base_ / "home" / ".ssh" / "id_ed25519");
    touch(base_ / "home" / "Documents" / ".git" / "config");
    // A link with a visible name to a hidden folder: only resolving it shows that
    // "keys/id_ed25519" lies in ".ssh".
    fs::create_directory_symlink(base_ / "home" / ".ssh", base_ / "home" / "keys");
    touch(base_ / "home" / "Documents" / "deep" / "note.txt");
    touch(base_ / "home" / "top.txt");
    touch(base_ / "home2" / "sibling.txt");
    touch(base_ / "elsewhere" / "secret.txt");
    fs::create_directory_symlink(base_ / "elsewhere", base_ / "home" / "link-out");
    // Filled by position, so the order has to stay that of PathVariables: document, download,
    // home.
    vars_ = {base_ / "home" / "Documents", base_ / "home" / "Downloads", base_ / "home"};
  }
  // remove_all deletes symbolic links themselves and does not follow them.
  void TearDown() override { fs::remove_all(base_); }
  // The temporary stream is flushed and closed at the end of the statement. It does not create
  // folders, so the parent has to exist already.
  static void touch(const fs::path& p) { std::ofstream(p) << "x"; }

  fs::path base_;
  PathVariables vars_;
};

TEST_F(FileScope, FilesUnderHomeAreAllowedByTheUserFileScopes) {
  // The inner braces make a list holding the number 1, not a list of length 1.
  const Allowed scoped{{1}};
  const fs::path allowed[] = {
      base_ / "home" / "Documents" / "deep" / "note.txt",
      base_ / "home" / "top.txt",
      base_ / "home" / "Documents" / "not-yet-written.txt",  // write_text_file creates files
      base_ / "home" / "Documents" / "v1.2" / "a.b.txt",     // dots inside names
  };
  for (const auto& p : allowed) EXPECT_TRUE(check_fs_path(scoped, vars_, p).ok()) << p;
  // Scope 2, the one carried by the write command, covers the same files.
  EXPECT_TRUE(check_fs_path(Allowed{{2}}, vars_, allowed[0]).ok());
}

// Each path fails against all three folders. "link-out/secret.txt", for instance, resolves into
// "elsewhere", which is "../elsewhere/secret.txt" seen from home.
TEST_F(FileScope, PathsThatLeadOutOfHomeAreForbidden) {
  const Allowed scoped{{1}};
  const fs::path refused[] = {
      base_ / "elsewhere" / "secret.txt",                    // outside
      base_ / "home" / ".." / "elsewhere" / "secret.txt",    // traversal
      base_ / "home" / "link-out" / "secret.txt",            // symlink out
      base_ / "home2" / "sibling.txt",                       // same-prefix sibling
      base_ / "home",                                        // the folder itself
      "relative/top.txt",
      // Hidden files and folders: shell start-up files, keys, what runs at login.
      base_ / "home" / ".bashrc",
      base_ / "home" / ".ssh" / "id_ed25519",
      base_ / "home" / ".config" / "autostart" / "evil.desktop",
      base_ / "home" / ".profile",
      base_ / "home" / "Documents" / ".git" / "config",
      base_ / "home" / "keys" / "id_ed25519",                // a visible link into one
      base_ / "home" / "Documents" / ".." / ".bashrc",
  };
  for (const auto& p : refused) {
    auto r = check_fs_path(scoped, vars_, p);
    ASSERT_FALSE(r.ok()) << p;
    // The text carries the path as passed in, with its ".." or link name intact.
    EXPECT_EQ(r.error(), "forbidden path: " + p.string());
  }
}

// The same file is allowed under scope 1, so the missing scope alone causes this refusal.
TEST_F(FileScope, CommandsWithoutAScopeHaveNoPathAllowed) {
  auto r = check_fs_path(Allowed{}, vars_, base_ / "home" / "top.txt");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "forbidden path: " + (base_ / "home" / "top.txt").string());
  // An unknown home folder allows nothing either.
  EXPECT_FALSE(check_fs_path(Allowed{{1}}, PathVariables{}, base_ / "home" / "top.txt").ok());
}

TEST(OpenerScope, OnlyMailTelephoneAndWebUrls) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com/x?y", true}, {"http://localhost:8080", true},
      {"mailto:someone@example.com", true}, {"tel:+34600000000", true},
      {"file:///etc/passwd", false},     {"javascript:alert(1)", false},
      {"ftp://example.com", false},      {"httpx://example.com", false},
      {"", false},                       {" https://example.com", false},
  };
  for (const auto& c : cases) {
    auto r = check_opener_url(c.url);
    EXPECT_EQ(r.ok(), c.allowed) << c.url;
    if (!r.ok()) {
      EXPECT_EQ(r.error(), std::string("Not allowed to open url ") + c.url);
    }
  }
}

// A bare name and a full path are refused alike, as the program is not examined.
TEST(ShellScope, EveryProgramIsRefused) {
  for (const char* program : {"sh", "/bin/ls", "explorer"}) {
    auto r = check_shell_program(program);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(),
              std::string("program not allowed on the configured shell scope: ") + program);
  }
}

}  // namespace
}  // namespace mirvane::manifest
