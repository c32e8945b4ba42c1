/*
 * Checks prefix removal, lookup order, error texts and path conversion against real files in
 * throwaway folders. Most lookups run on a FakeApp whose resource folder is set to a TempDir or a
 * folder inside it; touch lays down the pages and the commands are then called directly.
 */
#include "commands/resources/resources.h"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/testing/fake_app.h"

namespace fs = std::filesystem;
using namespace mirvane;
using namespace mirvane::commands::resources;
using shell::testing::FakeApp;

namespace {

// A uniquely named folder for one test, removed with all its contents when the object goes out of
// scope.
struct TempDir {
  fs::path dir;
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so it needs this writable string.
    std::string t = (fs::temp_directory_path() / "resources-XXXXXX").string();
    dir = ::mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(dir); }
};

void touch(const fs::path& p) {
  // An ofstream does not create missing folders, so the parents must exist first.
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "<html></html>";
}

std::unique_ptr<FakeApp> app_with_resources(const fs::path& resource) {
  auto app = std::make_unique<FakeApp>(FakeApp::MainLoop::pumped);
  app->set_folder(shell::Folder::Resource, resource);
  return app;
}

}  // namespace

TEST(StripVerbatimPrefix, RemovesOnlyALeadingExtendedLengthPrefix) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"\\\\?\\C:\\Program Files\\Mirvane\\resources\\cajon\\index.html",
       "C:\\Program Files\\Mirvane\\resources\\cajon\\index.html"},
      {"\\\\?\\", ""},
      {"\\\\?", "\\\\?"},
      {"C:\\a\\\\?\\b", "C:\\a\\\\?\\b"},
      {"\\\\?\\UNC\\server\\share", "UNC\\server\\share"},
      {"/opt/mirvane/resources", "/opt/mirvane/resources"},
      {" \\\\?\\C:\\", " \\\\?\\C:\\"},
  };
  // The UNC row shows that just the four prefix characters go: what remains is "UNC\server\share",
  // not a path starting with two backslashes. The row with a leading space shows that the prefix
  // must be at the very start.
  for (const auto& c : cases) EXPECT_EQ(strip_verbatim_prefix(c.in), c.out) << c.in;
}

TEST(ResourcePages, TheInstalledLayoutComesFirst) {
  TempDir t;
  auto owned = app_with_resources(t.dir);
  FakeApp& app = *owned;
  touch(t.dir / "resources" / "notepad" / "index.html");
  touch(t.dir / "notepad" / "index.html");
  touch(t.dir / "cajon" / "index.html");
  fs::create_directories(t.dir / "resources" / "palette" / "index.html");  // a folder counts

  // The notepad page exists in both layouts, so this proves the order; the cajon page exists only
  // in the second and proves the fallback.
  EXPECT_EQ(*get_notepad_asset(app), (t.dir / "resources" / "notepad" / "index.html").string());
  EXPECT_EQ(*get_cajon_asset(app), (t.dir / "cajon" / "index.html").string());
  EXPECT_EQ(*get_palette_asset(app), (t.dir / "resources" / "palette" / "index.html").string());
}

TEST(ResourcePages, EachPageNamesItselfWhenMissing) {
  TempDir t;
  auto owned = app_with_resources(t.dir);
  FakeApp& app = *owned;
  struct Case { Result<std::string> (*cmd)(shell::AppHandle&); const char* text; };
  const Case cases[] = {
      {&get_cajon_asset, "Cajon asset not found"},
      {&get_apagado_asset, "Apagado asset not found"},
      {&get_notepad_asset, "Notepad asset not found"},
      {&get_palette_asset, "Palette asset not found"},
  };
  for (const auto& c : cases) {
    auto r = c.cmd(app);
    // Stops here on an unexpected success, so error() is read only from a failed result.
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.text);
  }
  EXPECT_TRUE(fs::is_empty(t.dir)) << "a lookup creates nothing";

  // No resource folder is set on this one, so the resolver's own text must come through instead of
  // the not-found text.
  FakeApp unresolved(FakeApp::MainLoop::pumped);
  auto r = get_cajon_asset(unresolved);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "unknown path");
}

TEST(ResourcePages, APathThatIsNotUtf8IsAnsweredWithReplacementCharacters) {
  TempDir t;
  // The byte E9 is "é" in Latin-1 but is not valid UTF-8 on its own. The answer must hold EF BF
  // BD, the UTF-8 form of U+FFFD, in its place.
  const fs::path odd = t.dir / "caf\xE9";
  touch(odd / "resources" / "apagado" / "index.html");
  auto owned = app_with_resources(odd);
  FakeApp& app = *owned;
  EXPECT_EQ(*get_apagado_asset(app), t.dir.string() + "/caf\xEF\xBF\xBD/resources/apagado/index.html");
}

#ifndef MIRVANE_DEV
TEST(ResourcePages, ReleaseBuildsLookOnlyBesideTheProgram) {
  // Passes true for the development path and still expects two candidates, so the flag must have
  // no effect here.
  auto c = resource_page_candidates("/opt/mirvane", "cajon", true);
  EXPECT_EQ(c, (std::vector<fs::path>{"/opt/mirvane/resources/cajon/index.html",
                                      "/opt/mirvane/cajon/index.html"}));
}
#endif
