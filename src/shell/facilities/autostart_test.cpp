/*
 * Checks the entry text and the file handling separately. The text tests compare exact escaping
 * and also read the Exec line back with GLib, so the writer is tested against an independent
 * parser. The folder tests work on real files under a temporary directory that the fixture clears
 * before and after each test. They go through the enable and disable cycle, entries switched off
 * from outside, and a folder that cannot be created.
 */
#include "shell/facilities/autostart.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace mirvane::shell {
namespace {

namespace fs = std::filesystem;

// Reads an Exec line back the way a session does: the key file's string unescaping, "%%" as a
// literal "%", then shell-style word splitting. Empty on a parse failure.
std::vector<std::string> parse_exec(const std::string& entry_text) {
  GKeyFile* kf = g_key_file_new();
  std::vector<std::string> argv;
  if (g_key_file_load_from_data(kf, entry_text.data(), entry_text.size(), G_KEY_FILE_NONE,
                                nullptr)) {
    gchar* exec = g_key_file_get_string(kf, "Desktop Entry", "Exec", nullptr);
    if (exec) {
      std::string line;
      for (const char* c = exec; *c; ++c) {
        line += *c;
        // Skips the second % of a pair, so 100%% reads back as 100%.
        if (c[0] == '%' && c[1] == '%') ++c;
      }
      gint argc = 0;
      gchar** words = nullptr;
      if (g_shell_parse_argv(line.c_str(), &argc, &words, nullptr)) {
        for (gint i = 0; i < argc; ++i) argv.emplace_back(words[i]);
        g_strfreev(words);
      }
      g_free(exec);
    }
  }
  g_key_file_free(kf);
  return argv;
}

TEST(AutostartEntry, ExecRunsTheProgramAloneWhateverItsPathHolds) {
  // Each path strains a different layer: word splitting, quotes, shell characters, field codes,
  // string escapes and bytes outside ASCII.
  const char* programs[] = {
      "/opt/mirvane/Mirvane",
      "/home/ana/My Apps/Mirvane",
      "/home/ana/it's \"quoted\"/Mirvane",
      "/home/ana/$HOME `x` \\ back/Mirvane",
      "/home/ana/100%/Mirvane",
      "/home/ana/a;b&c|d>e<f~g*h?i#j(k)/Mirvane",
      "/home/ana/tab\there/new\nline/Mirvane",
      "/home/ana/\xC3\xA9t\xC3\xA9/Mirvane",
  };
  for (const char* program : programs) {
    const std::string text = autostart_entry_text("Mirvane", program);
    // Comparing with a one-element list shows both that the path came back whole and that no
    // argument follows it.
    EXPECT_EQ(parse_exec(text), std::vector<std::string>{program}) << text;
  }
}

TEST(AutostartEntry, QuotingFollowsTheDesktopEntryRules) {
  struct Case {
    const char* arg;
    const char* exec;
  };
  // The literals add C++ escaping on top: the expected text for /a$b is really "/a\\$b", quotes
  // included.
  const Case cases[] = {
      {"/opt/mirvane/Mirvane", "/opt/mirvane/Mirvane"},
      {"/opt/My Apps/m", "\"/opt/My Apps/m\""},
      {"/a\\b", "\"/a\\\\\\\\b\""},  // four backslashes for one
      {"/a$b", "\"/a\\\\$b\""},
      {"/a\"b", "\"/a\\\\\"b\""},
      {"/100%/m", "/100%%/m"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_argument(c.arg), c.exec) << c.arg;
  EXPECT_EQ(autostart_entry_text("Mirvane", "/opt/mirvane/Mirvane"),
            "[Desktop Entry]\nType=Application\nName=Mirvane\nExec=/opt/mirvane/Mirvane\n"
            "Terminal=false\n");
}

class AutostartFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going on at the same time out of each other's folder.
    base_ = fs::temp_directory_path() / ("mirvane-autostart-" + std::to_string(::getpid()));
    // Only clears the path and does not create it, so a test starts with no folder at all.
    fs::remove_all(base_);
  }
  void TearDown() override { fs::remove_all(base_); }
  fs::path base_;
};

TEST_F(AutostartFolder, EnableDisableAndIsEnabled) {
  const Autostart a(base_ / "config" / "autostart", "Mirvane", "/opt/mirvane/Mirvane");
  // The parent folders are missing too, and that still reads as false rather than an error.
  EXPECT_EQ(a.is_enabled().value(), false);
  EXPECT_TRUE(a.disable().ok());  // nothing to remove is no error

  ASSERT_TRUE(a.enable().ok());  // creates the missing folders
  EXPECT_EQ(a.is_enabled().value(), true);
  EXPECT_EQ(a.entry_file(), base_ / "config" / "autostart" / "com.mirvane.app.desktop");
  EXPECT_FALSE(fs::exists(a.entry_file().string() + ".tmp"));
  ASSERT_TRUE(a.enable().ok());  // again: replaced, still one entry
  // Counts everything in the folder, so a leftover temporary file would fail this as well.
  EXPECT_EQ(std::distance(fs::directory_iterator(base_ / "config" / "autostart"),
                          fs::directory_iterator()),
            1);

  ASSERT_TRUE(a.disable().ok());
  EXPECT_FALSE(fs::exists(a.entry_file()));
  EXPECT_EQ(a.is_enabled().value(), false);
}

TEST_F(AutostartFolder, AnEntrySwitchedOffBySessionSettingsIsNotEnabled) {
  const Autostart a(base_, "Mirvane", "/opt/mirvane/Mirvane");
  for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    ASSERT_TRUE(a.enable().ok());
    // The entry's text ends with a newline inside its only group, so the appended line is a key of
    // that group. The unnamed stream closes at the end of the statement, before is_enabled() reads
    // the file.
    std::ofstream(a.entry_file(), std::ios::app) << line << "\n";
    EXPECT_EQ(a.is_enabled().value(), false) << line;
    ASSERT_TRUE(a.enable().ok());  // enabling again writes a fresh entry
    EXPECT_EQ(a.is_enabled().value(), true) << line;
  }
}

TEST_F(AutostartFolder, AFolderThatCannotBeCreatedIsTheFileSystemError) {
  fs::create_directories(base_);
  // A regular file stands where the path needs a folder, so create_directories must fail.
  std::ofstream(base_ / "file") << "x";
  const Autostart a(base_ / "file" / "autostart", "Mirvane", "/opt/mirvane/Mirvane");
  auto r = a.enable();
  ASSERT_FALSE(r.ok());
  // On Linux 20 is ENOTDIR, a path component that is not a directory.
  EXPECT_NE(r.error().find("(os error 20)"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace mirvane::shell
