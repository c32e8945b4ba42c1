#include "commands/companion/companion.h"

#include <gtest/gtest.h>

#include <fstream>

#include "desktop/topmost/suspension.h"
#include "records/app_config.h"
#include "shell/testing/fake_app.h"

namespace mirvane::commands::companion {
namespace {
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

void write_all(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CharacterNames, CleaningRule) {
  const std::string sixty_one(61, 'x');
  const std::string space_at_sixty = std::string(59, 'a') + " bcd";
  const std::pair<std::string, std::string> cases[] = {
      {"My Char!!", "My Char"},
      {"###", "character"},
      {"", "character"},
      {"  a   b  ", "a b"},
      {"a.b", "ab"},
      {"snake_case-name", "snake_case-name"},
      {"\xC3\x91" "and\xC3\xBA \xE6\x97\xA5\xE6\x9C\xAC", "\xC3\x91" "and\xC3\xBA \xE6\x97\xA5\xE6\x9C\xAC"},
      {"\xE2\x85\xAB\xC2\xBD", "\xE2\x85\xAB\xC2\xBD"},   // Roman twelve, one half: numeric
      {"cat \xF0\x9F\x98\xBA", "cat"},                     // an emoji is dropped, then trimmed
      {"tab\there", "tabhere"},
      {sixty_one, std::string(60, 'x')},
      {space_at_sixty, std::string(59, 'a') + " "},         // cut after the trim: space stays
  };
  for (const auto& [stem, want] : cases) EXPECT_EQ(clean_character_base_name(stem), want) << stem;
}

TEST(CharacterNames, StemAndExtension) {
  const struct {
    const char* name;
    const char* stem;  // nullptr: turned away
    const char* ext;
  } cases[] = {
      {"My Char!!.GIF", "My Char!!", "gif"}, {"a.b.gif", "a.b", "gif"}, {"clip.WebM", "clip", "webm"},
      {"x.png", "x", "png"},                 {".gif", nullptr, nullptr}, {"notes.txt", nullptr, nullptr},
      {"noext", nullptr, nullptr},           {"file.", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto r = split_character_file_name(c.name);
    if (!c.stem) {
      EXPECT_FALSE(r) << c.name;
      continue;
    }
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->stem, c.stem);
    EXPECT_EQ(r->extension, c.ext);
  }
}

// The first bytes of a real file of each kind.
const std::string kPngHead("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
const std::string kGifHead("GIF89a\x01\0\x01\0", 10);
const std::string kWebmHead("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01", 9);

std::string head_for(const std::string& name) {
  auto parts = split_character_file_name(name);
  if (!parts) return "media";
  if (parts->extension == "png") return kPngHead;
  return parts->extension == "gif" ? kGifHead : kWebmHead;
}

TEST(CharacterContent, OnlyTheHeadOfItsKindPasses) {
  const struct {
    const char* extension;
    std::string head;
    bool ok;
  } cases[] = {
      {"png", kPngHead, true},
      {"png", kPngHead.substr(0, 8), true},
      {"png", kPngHead.substr(0, 7), false},   // cut short
      {"png", "hello", false},
      {"png", std::string("\x89PNG\r\n\x1A\r", 8), false},
      {"gif", kGifHead, true},
      {"gif", "GIF87a", true},
      {"gif", "GIF88a", false},
      {"gif", "gif89a", false},
      {"webm", kWebmHead, true},
      {"webm", kWebmHead.substr(0, 4), true},
      {"webm", std::string("\x1A\x45\xDF", 3), false},
      // Misnamed: each kind's head under the other names.
      {"gif", kWebmHead, false},
      {"png", kGifHead, false},
      {"webm", kPngHead, false},
      // Empty, and a kind that is none of the three.
      {"png", "", false},
      {"gif", "", false},
      {"webm", "", false},
      {"txt", "hello", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(character_head_matches(c.extension, c.head), c.ok) << c.extension << " " << c.head.size();
}

class Companion : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mirvane-companion-XXXXXX";
    root_ = mkdtemp(tmpl);
    app_->set_folder(shell::Folder::AppData, root_ / "data");
    app_->set_folder(shell::Folder::Resource, root_ / "prog");
    app_->add_window("configurator");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path custom() const { return root_ / "data" / "companion" / "custom"; }
  // A chosen file; by default a real head of its kind and a little more.
  fs::path pick(const std::string& name, std::optional<std::string> content = std::nullopt) {
    fs::path p = root_ / "picked" / name;
    write_all(p, content ? *content : head_for(name) + "media");
    return p;
  }
  // A dialog answering `files`, checking that the configurator is suspended while it is open.
  void answer_dialog(std::optional<std::vector<fs::path>> files) {
    app_->on_open_dialog([this, files](const shell::DialogOptions& o) {
      EXPECT_EQ(desktop::topmost_exempt_labels(), Names{"configurator"});
      EXPECT_TRUE(o.multiple);
      EXPECT_EQ(o.title, "");
      EXPECT_EQ(o.filters.size(), 1u);
      EXPECT_EQ(o.filters[0].name, "Character (gif, webm, png)");
      EXPECT_EQ(o.filters[0].extensions, (Names{"gif", "webm", "png"}));
      return files;
    });
  }
  void expect_guard_ended() {
    EXPECT_TRUE(desktop::topmost_exempt_labels().empty());
    EXPECT_EQ(app_->calls(),
              (Names{"on_top_off configurator", "open_dialog configurator", "on_top_on configurator"}));
  }

  void write_settings(Names characters) {
    auto config = records::empty_app_config();
    config.companionCharacters = std::move(characters);
    write_all(root_ / "data" / "config.json", records::write_app_config(config));
  }

  fs::path root_;
  std::shared_ptr<shell::testing::FakeApp> app_ = std::make_shared<shell::testing::FakeApp>();
};

TEST_F(Companion, ImportStoresCleanFreshNamesAndCountsTheRest) {
  const fs::path gif = pick("My Char!!.GIF", kGifHead + "gif-bytes");
  answer_dialog(std::vector<fs::path>{gif, pick("notes.txt"), gif, pick(".gif"), gif,
                                      pick("###.png"), pick("  a   b  .webm"),
                                      root_ / "picked" / "vanished.png", root_ / "picked"});
  auto r = import_companion_character(app_);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->names,
            (Names{"My Char.gif", "My Char-1.gif", "My Char-2.gif", "character.png", "a b.webm"}));
  EXPECT_EQ(r->skipped, 4u);
  EXPECT_EQ(read_all(custom() / "My Char-2.gif"), kGifHead + "gif-bytes");
  expect_guard_ended();
}

// A file is imported for its content as well as its name: an empty one, text under a picture's
// name and a video renamed as a picture are counted as skipped and leave nothing behind.
TEST_F(Companion, ImportTurnsAwayFilesWhoseContentIsNotOfTheirKind) {
  answer_dialog(std::vector<fs::path>{pick("empty.webm", ""), pick("fake.png", "hello"),
                                      pick("misnamed.gif", kWebmHead + "video"), pick("real.webm")});
  auto r = import_companion_character(app_);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->names, Names{"real.webm"});
  EXPECT_EQ(r->skipped, 3u);
  Names stored;
  for (const auto& e : fs::directory_iterator(custom())) stored.push_back(e.path().filename());
  EXPECT_EQ(stored, Names{"real.webm"});
}

TEST_F(Companion, ImportSizeLimitIsInclusive) {
  const fs::path at = pick("at.png"), over = pick("over.png");
  fs::resize_file(at, kMaxCharacterBytes);  // sparse: no real 50 MiB written to the source
  fs::resize_file(over, kMaxCharacterBytes + 1);
  answer_dialog(std::vector<fs::path>{at, over});
  auto r = import_companion_character(app_);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->names, Names{"at.png"});
  EXPECT_EQ(r->skipped, 1u);
  EXPECT_EQ(fs::file_size(custom() / "at.png"), kMaxCharacterBytes);
  EXPECT_FALSE(fs::exists(custom() / "over.png"));
}

// A name already taken by anything, even a link pointing elsewhere, is skipped: the copy never
// goes through the link, and the file it points at is untouched.
TEST_F(Companion, ImportNeverWritesThroughAnExistingName) {
  const fs::path outside = root_ / "outside.gif";
  fs::create_directories(custom());
  fs::create_symlink(outside, custom() / "x.gif");  // dangling
  write_all(custom() / "x-1.gif", "earlier import");
  answer_dialog(std::vector<fs::path>{pick("x.gif")});
  auto r = import_companion_character(app_);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->names, Names{"x-2.gif"});
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(read_all(custom() / "x-1.gif"), "earlier import");
}

TEST_F(Companion, ImportEndsTheSuspensionOnCancelAndOnFailure) {
  answer_dialog(std::nullopt);
  auto cancelled = import_companion_character(app_);
  ASSERT_TRUE(cancelled.ok());
  EXPECT_TRUE(cancelled->names.empty());
  EXPECT_EQ(cancelled->skipped, 0u);
  expect_guard_ended();
  EXPECT_FALSE(fs::exists(custom()));

  // The companion folder's place is taken by a file: the custom folder cannot be made.
  auto failing = std::make_shared<shell::testing::FakeApp>();
  failing->set_folder(shell::Folder::AppData, root_ / "data");
  failing->add_window("configurator");
  app_ = failing;
  write_all(root_ / "data" / "companion", "not a folder");
  answer_dialog(std::vector<fs::path>{pick("a.gif")});
  auto r = import_companion_character(app_);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
  expect_guard_ended();
}

TEST_F(Companion, DeleteRefusesBadNamesAndFolders) {
  for (const char* name : {"", "__default__", "../a.gif", "a/b.gif", "a\\b.gif", "C:a.gif", ".."}) {
    auto r = delete_companion_character(app_, name);
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error(), "invalid character name") << name;
  }
  EXPECT_TRUE(delete_companion_character(app_, "nobody.gif").ok());

  fs::create_directories(custom() / "folder.gif");
  auto dir = delete_companion_character(app_, "folder.gif");
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error(), "error deleting: Is a directory (os error 21)");
  EXPECT_TRUE(fs::exists(custom() / "folder.gif"));

  write_all(custom() / "ann.gif", "x");
  EXPECT_TRUE(delete_companion_character(app_, std::string("ann.gif\0.png", 11)).ok());
  EXPECT_TRUE(fs::exists(custom() / "ann.gif")) << "a NUL must not shorten the name";
  EXPECT_TRUE(delete_companion_character(app_, "ann.gif").ok());
  EXPECT_FALSE(fs::exists(custom() / "ann.gif"));
}

TEST_F(Companion, ListShowsImportedMediaAsStoredWithoutCreatingTheFolder) {
  EXPECT_EQ(*list_companion_characters(app_), Names{});
  EXPECT_FALSE(fs::exists(custom()));
  for (const char* n : {"x.GIF", "b.webm", "a.png", "notes.txt", "clip.WebM"}) write_all(custom() / n, "");
  EXPECT_EQ(*list_companion_characters(app_), (Names{"a.png", "b.webm", "clip.WebM", "x.GIF"}));
}

TEST_F(Companion, BuiltInMediaAreCopiedOnceAndListedWithTheirSources) {
  const fs::path source = root_ / "prog" / "resources" / "companion";
  for (const char* n : {"idle.webm", "wave.webm", "still.png", "x.gif", "Idle.WEBM"}) {
    write_all(source / n, std::string("builtin ") + n);
  }
  write_all(root_ / "data" / "companion" / "wave.webm", "user's own");
  auto r = ensure_companion_videos(*app_);
  ASSERT_TRUE(r.ok()) << r.error();
  const fs::path copies = root_ / "data" / "companion";
  EXPECT_EQ(*r, (Names{(copies / "idle.webm").string(), (copies / "still.png").string(),
                       (copies / "wave.webm").string(), (source / "idle.webm").string(),
                       (source / "still.png").string(), (source / "wave.webm").string()}));
  EXPECT_EQ(read_all(copies / "idle.webm"), "builtin idle.webm");
  EXPECT_EQ(read_all(copies / "wave.webm"), "user's own");
  EXPECT_FALSE(fs::exists(copies / "x.gif"));
  EXPECT_FALSE(fs::exists(copies / "Idle.WEBM"));
  EXPECT_EQ(*init_companion_videos(app_), *r);

  auto path = get_companion_video_path(app_, "idle.webm");
  EXPECT_EQ(*path, (copies / "idle.webm").string());
  for (const char* bad : {"missing.webm", "../config.json", "custom/a.gif", "a:b"}) {
    auto miss = get_companion_video_path(app_, bad);
    ASSERT_FALSE(miss.ok()) << bad;
    EXPECT_EQ(miss.error(), std::string("Video not found: ") + bad);
  }
}

TEST_F(Companion, AssetsFollowTheSettingsOrderWithTheBuiltInOnceAtTheEnd) {
  write_all(root_ / "prog" / "resources" / "companion" / "idle.webm", "i");
  write_all(custom() / "ann.gif", "a");
  write_all(custom() / "bob.png", "b");
  write_settings({"ann.gif", "__default__", "bob.png", "missing.gif", "../config.json",
                  "__default__", "ann.gif"});
  auto r = get_companion_assets(app_);
  ASSERT_TRUE(r.ok()) << r.error();
  const fs::path companion = root_ / "data" / "companion";
  EXPECT_EQ(*r, (Names{(custom() / "ann.gif").string(), (custom() / "bob.png").string(),
                       (custom() / "ann.gif").string(), (companion / "idle.webm").string(),
                       (root_ / "prog" / "resources" / "companion" / "idle.webm").string()}));

  write_all(root_ / "data" / "config.json", "{not json");
  EXPECT_EQ(*get_companion_assets(app_), Names{});
  write_settings({"gone.gif"});
  EXPECT_EQ(*get_companion_assets(app_), Names{});
}

}  // namespace
}  // namespace mirvane::commands::companion
