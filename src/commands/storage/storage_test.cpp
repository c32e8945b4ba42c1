#include "commands/storage/storage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "fsutil/fsutil.h"
#include "json/parse.h"
#include "shell/testing/fake_app.h"

namespace fs = std::filesystem;
using namespace mirvane;
using namespace mirvane::commands::storage;
using shell::testing::FakeApp;
using records::AppConfig;
using records::ButtonConfig;

namespace {

struct TempDir {
  fs::path dir;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "storage-XXXXXX").string();
    dir = ::mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(dir); }
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void spit(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

struct Storage : testing::Test {
  TempDir tmp;
  fs::path data = tmp.dir / "data" / "com.mirvane.app";
  FakeApp app{FakeApp::MainLoop::pumped};
  Storage() {
    app.set_folder(shell::Folder::AppData, data);
    app.set_folder(shell::Folder::LocalData, tmp.dir / "cache");
    app.set_folder(shell::Folder::Resource, tmp.dir);
    app.add_window("main");
    app.add_window("palette");
  }
};

ButtonConfig system_button(std::string action, std::string label, std::string emoji = "") {
  ButtonConfig b;
  b.type = "system";
  b.action = std::move(action);
  b.label = std::move(label);
  b.emoji = std::move(emoji);
  return b;
}

AppConfig sample_config() {
  AppConfig c = records::empty_app_config();
  c.version = 3;
  c.theme = "dark";
  c.language = "es";
  c.opacity = 0.85;
  c.buttons = {system_button("timer:300", "Timer 5:00")};
  c.companionCharacters = {"__default__", "fox.gif"};
  return c;
}

}  // namespace

// --- settings ---

TEST_F(Storage, NoSettingsFileAnswersTheEmptyRecordAndCreatesNothing) {
  auto c = load_config(app);
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(*c, records::empty_app_config());
  EXPECT_FALSE(c->showNames);
  EXPECT_FALSE(c->checkUpdates);
  EXPECT_TRUE(c->companionCharacters.empty());
  EXPECT_FALSE(fs::exists(data));
}

TEST_F(Storage, ASettingsFileThatCannotBeReadIsAnsweredAndLeftAlone) {
  struct Case { const char* what; std::string bytes; };
  const Case cases[] = {
      {"empty", ""},
      {"byte-order mark", "\xEF\xBB\xBF{\"version\":1}"},
      {"not a settings document", "{}"},
      {"not UTF-8", "{\"theme\":\"caf\xE9\"}"},
  };
  for (const auto& c : cases) {
    spit(data / "config.json", c.bytes);
    auto r = load_config(app);
    ASSERT_FALSE(r.ok()) << c.what;
    auto reader = fsutil::is_valid_utf8(c.bytes) ? records::app_config_from_text(c.bytes)
                                                 : Result<AppConfig>(make_error("stream did not contain valid UTF-8"));
    ASSERT_FALSE(reader.ok());
    EXPECT_EQ(r.error(), reader.error()) << c.what;
    EXPECT_EQ(slurp(data / "config.json"), c.bytes) << c.what;
  }
  spit(data / "config.json", "{}");
  EXPECT_EQ(load_config(app).error(), "missing field `version` at line 1 column 2");
}

TEST_F(Storage, OnlyAMissingSettingsFileCountsAsAFirstRun) {
  // A config.json that exists but cannot be examined must not be answered as "no settings":
  // the front end would run its first-run setup and save over the user's file.
  fs::create_directories(data);
  fs::create_symlink("config.json", data / "config.json");  // a loop: stat fails with ELOOP
  auto r = load_config(app);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Too many levels of symbolic links (os error 40)");
}

TEST_F(Storage, SaveCreatesTheFolderAndLoadReadsTheRecordBack) {
  AppConfig c = sample_config();
  c.buttons[0].label = "Timer";
  ASSERT_TRUE(save_config(c, app).ok());
  EXPECT_EQ(slurp(data / "config.json"), records::write_app_config(c));
  auto back = load_config(app);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, c);
  EXPECT_EQ(std::distance(fs::directory_iterator(data), {}), 1) << "no temporary file is left";
}

TEST_F(Storage, AnInterruptedSaveKeepsTheOldSettings) {
  ASSERT_TRUE(save_config(sample_config(), app).ok());
  const std::string before = slurp(data / "config.json");
  AppConfig changed = sample_config();
  changed.theme = "light";
  fsutil::set_before_rename_hook_for_tests([](const fs::path&, const fs::path&) { return ENOSPC; });
  auto r = save_config(changed, app);
  fsutil::set_before_rename_hook_for_tests(nullptr);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No space left on device (os error 28)");
  EXPECT_EQ(slurp(data / "config.json"), before);
}

TEST_F(Storage, SaveAnswersTheCauseWhenTheFolderCannotBeMade) {
  spit(tmp.dir / "data", "a file where the folder should be");
  auto r = save_config(sample_config(), app);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");

  FakeApp unresolved(FakeApp::MainLoop::pumped);
  EXPECT_EQ(save_config(sample_config(), unresolved).error(), "unknown path");
  EXPECT_EQ(load_config(unresolved).error(), "unknown path");
}

TEST(LegacyRepairs, CompanionListTakesTheOldSingleCharacter) {
  struct Case { std::vector<std::string> list; std::string legacy; std::vector<std::string> after; };
  const Case cases[] = {
      {{"__default__"}, "Fox", {"Fox"}},
      {{"__default__"}, "", {"__default__"}},
      {{"__default__"}, "__default__", {"__default__"}},
      {{"__default__", "Fox"}, "Cat", {"__default__", "Fox"}},
      {{}, "Fox", {}},
  };
  for (const auto& c : cases) {
    AppConfig cfg;
    cfg.companionCharacters = c.list;
    cfg.companionCharacter = c.legacy;
    repair_legacy_values(cfg);
    EXPECT_EQ(cfg.companionCharacters, c.after) << c.legacy;
  }
}

TEST(LegacyRepairs, ShutdownEmojiAndTimerAndAlarmLabels) {
  const std::string plug = "\xF0\x9F\x94\x8C", power = "\xE2\x8F\xBB";
  struct Case { ButtonConfig in; std::string label, emoji; };
  auto other = system_button("timer:300", "Alarma 07:30");
  other.type = "keyboard";
  const Case cases[] = {
      {system_button("shutdown", "Apagar", plug), "Apagar", power},
      {system_button("shutdown", "Apagar", plug + "\xEF\xB8\x8F"), "Apagar", plug + "\xEF\xB8\x8F"},
      {system_button("restart", "", plug), "", plug},
      {system_button("timer:300", "Timer 5:00"), "Timer", ""},
      {system_button("timer:300", "Timer 05:00"), "Timer", ""},
      {system_button("timer:300", "Temporizador 5:00"), "Temporizador", ""},
      {system_button("timer:60", "\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x9E\xE3\x83\xBC 12:45"),
       "\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x9E\xE3\x83\xBC", ""},
      {system_button("alarm:07:30", "Alarm 07:30"), "Alarm", ""},
      {system_button("alarm:07:30", "Alarma 7:30"), "Alarma", ""},
      {system_button("timer:300", "Timer 100:00"), "Timer 100:00", ""},
      {system_button("timer:300", "Timer 5:0"), "Timer 5:0", ""},
      {system_button("timer:300", "Timer 5:00 "), "Timer 5:00 ", ""},
      {system_button("timer:300", "Timer  5:00"), "Timer  5:00", ""},
      {system_button("timer:300", "Timer 5:00:00"), "Timer 5:00:00", ""},
      {system_button("timer:300", "Timer"), "Timer", ""},
      {system_button("timer:300", "Alarm 07:30"), "Alarm 07:30", ""},
      {system_button("Timer:300", "Timer 5:00"), "Timer 5:00", ""},
      {other, "Alarma 07:30", ""},
  };
  for (const auto& c : cases) {
    AppConfig cfg;
    cfg.buttons = {c.in};
    repair_legacy_values(cfg);
    EXPECT_EQ(cfg.buttons[0].label, c.label) << c.in.action << " / " << c.in.label;
    EXPECT_EQ(cfg.buttons[0].emoji, c.emoji) << c.in.action << " / " << c.in.label;
  }
}

TEST_F(Storage, LoadRepairsInMemoryOnlyAndImportDoesNotRepair) {
  AppConfig c = sample_config();
  c.buttons = {system_button("timer:300", "Timer 5:00")};
  ASSERT_TRUE(save_config(c, app).ok());
  const std::string on_disk = slurp(data / "config.json");
  EXPECT_EQ(load_config(app)->buttons[0].label, "Timer");
  EXPECT_EQ(slurp(data / "config.json"), on_disk);

  auto imported = import_config((data / "config.json").string());
  ASSERT_TRUE(imported.ok()) << imported.error();
  EXPECT_EQ(imported->buttons[0].label, "Timer 5:00");
}

TEST_F(Storage, ExportAndImportPutTheirSpanishPrefixes) {
  const fs::path file = tmp.dir / "mine.mirvane";
  ASSERT_TRUE(export_config(sample_config(), file.string()).ok());
  EXPECT_EQ(slurp(file), records::write_app_config(sample_config()));
  EXPECT_EQ(*import_config(file.string()), sample_config());

  EXPECT_EQ(export_config(sample_config(), (tmp.dir / "nope" / "x.mirvane").string()).error(),
            "Error escribiendo archivo: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(tmp.dir / "nope"));
  EXPECT_EQ(import_config((tmp.dir / "missing.mirvane").string()).error(),
            "Error leyendo archivo: No such file or directory (os error 2)");
  spit(tmp.dir / "latin1.mirvane", "{\"theme\":\"caf\xE9\"}");
  EXPECT_EQ(import_config((tmp.dir / "latin1.mirvane").string()).error(),
            "Error leyendo archivo: stream did not contain valid UTF-8");
  spit(tmp.dir / "bad.mirvane", "{}");
  EXPECT_EQ(import_config((tmp.dir / "bad.mirvane").string()).error(),
            "Error parseando configuración: missing field `version` at line 1 column 2");
}

// --- palettes ---

TEST_F(Storage, PalettesRoundTripInByteOrderAndReachEveryWindow) {
  auto none = load_palettes(app);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->is_null());
  EXPECT_FALSE(fs::exists(data));

  auto doc = json::parse(R"({"b":[1,2.5e0],"a":{"name":"Piel","hex":"#FFE0C0"}})");
  ASSERT_TRUE(doc.ok());
  ASSERT_TRUE(save_palettes(app, *doc).ok());
  EXPECT_EQ(slurp(data / "palettes.json"),
            "{\n  \"a\": {\n    \"hex\": \"#FFE0C0\",\n    \"name\": \"Piel\"\n  },\n  \"b\": [\n    1,\n    2.5\n  ]\n}");
  auto events = app.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "palettes-updated");
  EXPECT_TRUE(events[0].label.empty()) << "every window";
  EXPECT_EQ(events[0].payload, R"({"a":{"hex":"#FFE0C0","name":"Piel"},"b":[1,2.5]})");
  EXPECT_EQ(*load_palettes(app), *doc);

  ASSERT_TRUE(save_palettes(app, json::Value()).ok());
  EXPECT_EQ(slurp(data / "palettes.json"), "null");
  EXPECT_TRUE(load_palettes(app)->is_null());
}

TEST_F(Storage, ABrokenPalettesFileIsReportedEveryTimeAndKept) {
  spit(data / "palettes.json", "{\"a\":");
  auto first = load_palettes(app);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(), json::parse("{\"a\":").error());
  EXPECT_EQ(load_palettes(app).error(), first.error());
  EXPECT_EQ(slurp(data / "palettes.json"), "{\"a\":");
}

TEST_F(Storage, AFailedPalettesSaveEmitsNothingAndKeepsTheOldFile) {
  ASSERT_TRUE(save_palettes(app, json::Value("old")).ok());
  app.take_events();
  fsutil::set_before_rename_hook_for_tests([](const fs::path&, const fs::path&) { return EIO; });
  auto r = save_palettes(app, json::Value("new"));
  fsutil::set_before_rename_hook_for_tests(nullptr);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Input/output error (os error 5)");
  EXPECT_TRUE(app.take_events().empty());
  EXPECT_EQ(slurp(data / "palettes.json"), "\"old\"");
}

// --- notes ---

TEST_F(Storage, NotesGoThroughATemporaryFileThatDoesNotStay) {
  EXPECT_TRUE(load_notes(app)->is_null());
  EXPECT_FALSE(fs::exists(data));
  auto doc = json::parse(R"({"notes":[{"id":"n1","text":"línea\nsegunda"}]})");
  ASSERT_TRUE(save_notes(app, *doc).ok());
  EXPECT_FALSE(fs::exists(data / "notes.json.tmp"));
  EXPECT_EQ(*load_notes(app), *doc);
  EXPECT_TRUE(app.take_events().empty());
}

TEST_F(Storage, UnparsableNotesAreSetAsideWithoutOverwritingEarlierOnes) {
  spit(data / "notes.json", "first broken");
  EXPECT_TRUE(load_notes(app)->is_null());
  EXPECT_FALSE(fs::exists(data / "notes.json"));
  EXPECT_TRUE(load_notes(app)->is_null()) << "nothing left to load";
  spit(data / "notes.json", "second broken");
  EXPECT_TRUE(load_notes(app)->is_null());

  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(data)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name.starts_with("notes.corrupt-") && name.ends_with(".json")) << name;
    kept.push_back(slurp(e.path()));
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"first broken", "second broken"}));
}

TEST(SetAsideName, ReplacesTheExtensionAndCountsFromOne) {
  EXPECT_EQ(set_aside_notes_path("/d/notes.json", 1700000000, 0), "/d/notes.corrupt-1700000000.json");
  EXPECT_EQ(set_aside_notes_path("/d/notes.json", 0, 2), "/d/notes.corrupt-0-2.json");
}

TEST_F(Storage, NotesThatAreNotUtf8AreAnsweredNotSetAside) {
  spit(data / "notes.json", "\"caf\xE9\"");
  auto r = load_notes(app);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "stream did not contain valid UTF-8");
  EXPECT_TRUE(fs::exists(data / "notes.json"));
}
