/*
 * Runs the storage commands against real files in a temporary directory, with a fake application
 * that supplies the folders and records the emitted events. Tests damage, block or replace a file,
 * call a load or a save, then compare the answer, the bytes on disk, the drained events and
 * sometimes the text on standard error. Two pieces of state outlive a single call. The spells of
 * failures are process-wide and keyed by path, so a fresh directory per test keeps them apart. The
 * rename hook stays set until it is cleared, so each test that sets it puts nullptr back before it
 * goes on.
 */
#include "commands/storage/storage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <map>

#include "fsutil/fsutil.h"
#include "json/parse.h"
#include "json/write.h"
#include "shell/testing/fake_app.h"

namespace fs = std::filesystem;
using namespace mirvane;
using namespace mirvane::commands::storage;
using shell::testing::FakeApp;
using records::AppConfig;
using records::ButtonConfig;

namespace {

// Owns one directory for the lifetime of the object and removes it with everything in it at the
// end. A copy would delete the same directory when it is destroyed, so the fixture holds the one
// instance as a member.
struct TempDir {
  fs::path dir;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "storage-XXXXXX").string();
    // mkdtemp creates the directory and overwrites the six X's in `t` with the name it chose, so
    // it needs a writable buffer, and `dir` is taken from the pointer it returns.
    dir = ::mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(dir); }
};

// A file that cannot be opened reads as an empty string, so an empty result does not tell a
// missing file from an empty one. Tests that care about the difference also ask fs::exists.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Makes the missing parents and truncates what was there. The stream is a temporary that closes at
// the end of the statement, so the bytes can be read back by the very next call.
void spit(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Members are built in the order declared: `data` is derived from `tmp.dir`, so `tmp` has to come
// first, and it is also destroyed last, after the application. The AppData folder is only named
// here, not made, so tests can check that a load creates nothing.
struct Storage : testing::Test {
  TempDir tmp;
  // Two levels deep on purpose for the tests: putting a plain file at tmp.dir / "data" makes every
  // attempt to create this folder fail with "Not a directory".
  fs::path data = tmp.dir / "data" / "com.mirvane.app";
  FakeApp app{FakeApp::MainLoop::pumped};
  Storage() {
    app.set_folder(shell::Folder::AppData, data);
    app.set_folder(shell::Folder::LocalData, tmp.dir / "cache");
    app.set_folder(shell::Folder::Resource, tmp.dir);
    // Two windows are present, yet an event for every window is recorded once, with an empty
    // label. That is why the tests count one event and check that the label is empty.
    app.add_window("main");
    app.add_window("palette");
  }
};

// The type is "system" because repair_legacy_values leaves the emoji and label of buttons of other
// types alone. A test that needs another type changes it afterwards.
ButtonConfig system_button(std::string action, std::string label, std::string emoji = "") {
  ButtonConfig b;
  b.type = "system";
  b.action = std::move(action);
  b.label = std::move(label);
  b.emoji = std::move(emoji);
  return b;
}

// The label "Timer 5:00" is one that load_config repairs to "Timer", so this record does not come
// back equal from a save and a load. A test that compares whole records after a load sets the
// label to "Timer" first. The companion list has two entries, so the companion repair, which wants
// exactly one, does not touch it.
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

// --- damaged files ---

// A settings document of three buttons, as the user saved it.
std::string three_buttons() {
  AppConfig c = sample_config();
  c.buttons = {system_button("clock", "Clock"), system_button("timer:300", "Timer"),
               system_button("notepad", "Notes")};
  // Gives the buttons ids 1, 2 and 3, so the case that cuts `"id": 2,` out of the text leaves the
  // second button without its id while the text is still JSON.
  for (unsigned i = 0; i < c.buttons.size(); ++i) c.buttons[i].id = i + 1;
  return records::write_app_config(c);
}

// Replaces the first occurrence only. When `from` is absent the expectation fails and the text
// comes back unchanged, so a change in how the writer formats a field shows up here and not as a
// case that quietly tests an intact document.
std::string with(std::string text, std::string_view from, std::string_view to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The files of the folder but the named one, by name.
std::map<std::string, std::string> others(const fs::path& folder, std::string_view but) {
  // A missing folder gives an empty map, where directory_iterator would throw. Comparing two of
  // these maps compares names and bytes together. With an empty `but` every entry is listed, since
  // no entry has an empty name.
  std::map<std::string, std::string> out;
  if (!fs::exists(folder)) return out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename() != but) out[e.path().filename().string()] = slurp(e.path());
  return out;
}

// Each case goes through load, set-aside, and a save after it. The set-aside copy must hold the
// original bytes, and neither the second load nor the save may move, alter or announce it again.
TEST_F(Storage, ADamagedFileIsSetAsideAnsweredAsNoneAndTheWindowsAreTold) {
  const std::string good = three_buttons();
  struct Case { const char* file; const char* what; std::string bytes; };
  const Case cases[] = {
      {"config.json", "a string for a number", with(good, "\"opacity\": 0.85", "\"opacity\": \"0.9\"")},
      {"config.json", "a negative whole number", with(good, "\"lastVolume\": 0", "\"lastVolume\": -1")},
      {"config.json", "a button without its id", with(good, "\"id\": 2,", "")},
      {"config.json", "a byte that is not UTF-8", with(good, "Clock", "Cl\xF6" "ck")},
      {"config.json", "cut 40 bytes short", good.substr(0, good.size() - 40)},
      {"config.json", "empty", ""},
      {"config.json", "a byte-order mark", "\xEF\xBB\xBF" + good},
      {"config.json", "not a settings document", "{}"},
      {"palettes.json", "a trailing comma", R"({"palettes": [{"name": "Sky", "colors": ["#87CEEB",]}]})"},
      {"palettes.json", "cut short", R"({"palettes": [{"name": "Skin tones", "col)"},
      {"palettes.json", "a byte that is not UTF-8", "{\"name\": \"caf\xE9\"}"},
      {"notes.json", "a byte that is not UTF-8", "{\"notes\": \"caf\xE9\"}"},
      {"notes.json", "not JSON", "first broken"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.what);
    // The folder is emptied per case so that the count of one remaining file below refers to this
    // case's set-aside copy and nothing earlier.
    fs::remove_all(data);
    spit(data / c.file, c.bytes);
    const std::string name = c.file;
    const bool settings = name == "config.json";
    // Works out the expected reason in the order read_document uses: invalid UTF-8 wins over
    // anything the reader would say, and only valid UTF-8 reaches the settings or JSON reader.
    const std::string damage = !fsutil::is_valid_utf8(c.bytes) ? std::string(fsutil::kInvalidUtf8Text)
                               : settings ? records::app_config_from_text(c.bytes).error()
                                          : json::parse(c.bytes).error();

    testing::internal::CaptureStderr();
    if (settings) {
      auto r = load_config(app);
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(*r, records::empty_app_config()) << "starts as a first run";
    } else {
      auto r = name == "notes.json" ? load_notes(app) : load_palettes(app);
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_TRUE(r->is_null());
    }
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(fs::exists(data / c.file));
    auto kept = others(data, c.file);
    ASSERT_EQ(kept.size(), 1u);
    const std::string aside = kept.begin()->first;
    // Drops the five characters of ".json", so "config.json" gives "config" and the copy must be
    // named "config.corrupt-<seconds>.json", possibly with a counter.
    const std::string stem = name.substr(0, name.size() - 5);
    EXPECT_TRUE(aside.starts_with(stem + ".corrupt-") && aside.ends_with(".json")) << aside;
    EXPECT_EQ(kept.begin()->second, c.bytes) << "kept byte for byte";
    // The whole captured text is compared, not searched, so this also shows that the load wrote
    // exactly one line. A file set aside counts as a read that succeeded, so told_read adds no
    // line of its own.
    EXPECT_EQ(log, name + ": cannot be read (" + damage + "); set aside as " + (data / aside).string() + "\n");

    auto events = app.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "document-set-aside");
    EXPECT_TRUE(events[0].label.empty()) << "every window";
    EXPECT_EQ(events[0].payload, R"({"file":")" + name + R"(","path":")" + (data / aside).string() + R"("})");

    // Told once; the next edit writes a new file beside the one set aside.
    if (settings) {
      EXPECT_EQ(*load_config(app), records::empty_app_config());
      ASSERT_TRUE(save_config(sample_config(), std::nullopt, app).ok());
      EXPECT_EQ(slurp(data / c.file), records::write_app_config(sample_config()));
    } else if (name == "palettes.json") {
      EXPECT_TRUE(load_palettes(app)->is_null());
      ASSERT_TRUE(save_palettes(app, json::Value("new"), std::nullopt).ok());
      EXPECT_EQ(*load_palettes(app), json::Value("new"));
    } else {
      ASSERT_TRUE(save_notes(app, json::Value("new"), std::nullopt).ok());
      EXPECT_EQ(*load_notes(app), json::Value("new"));
    }
    EXPECT_EQ(others(data, c.file), kept);
    for (const auto& e : app.take_events()) EXPECT_NE(e.event, "document-set-aside");
  }
}

TEST_F(Storage, ASaveSetsADamagedFileAsideBeforeReplacingIt) {
  // Damaged after the windows read it (by hand, while the program runs): the dock's position
  // save writes without reading first.
  spit(data / "config.json", "{\"version\": 1,");
  spit(data / "palettes.json", "[1,");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(save_config(sample_config(), std::nullopt, app).ok());
  ASSERT_TRUE(save_palettes(app, json::Value("new"), std::nullopt).ok());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(slurp(data / "config.json"), records::write_app_config(sample_config()));
  EXPECT_EQ(slurp(data / "palettes.json"), "\"new\"");
  std::vector<std::string> kept;
  for (const auto& [name, bytes] : others(data, "")) {
    if (name.find(".corrupt-") != std::string::npos) kept.push_back(bytes);
  }
  // The map yields config before palettes, which would put the `{` text first. Sorting by bytes
  // puts `[` (0x5B) before `{` (0x7B), matching the list below whatever the file names are.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"[1,", "{\"version\": 1,"}));
  std::vector<std::string> told;
  for (const auto& e : app.take_events()) told.push_back(e.event);
  // The settings save emits no event for its own success, so it contributes only its set-aside.
  // For the palettes the set-aside comes before the update, because the damaged file is moved
  // before the new one is written.
  EXPECT_EQ(told, (std::vector<std::string>{"document-set-aside", "document-set-aside", "palettes-updated"}));

  // An intact file is replaced as it is.
  ASSERT_TRUE(save_config(sample_config(), std::nullopt, app).ok());
  // The four are config.json, palettes.json and the two copies set aside earlier. A fifth would
  // mean that an intact file had been set aside or a temporary one left behind.
  EXPECT_EQ(others(data, "").size(), 4u);
}

// The two obstacles fail at different points: a folder can be examined but not read as a file,
// while a link to itself already fails when it is examined. Both must answer the system's cause
// from the load and from the save alike, because the save looks at the file before it writes.
TEST_F(Storage, AFileThatCannotBeReadIsNeitherMovedNorReplacedAndIsToldOnce) {
  struct Case { const char* what; std::function<void(const fs::path&)> make; std::string cause; };
  const Case cases[] = {
      {"a folder in its place", [](const fs::path& f) { fs::create_directories(f); }, "Is a directory (os error 21)"},
      {"a link to itself", [](const fs::path& f) { fs::create_directories(f.parent_path()); fs::create_symlink(f.filename(), f); },
       "Too many levels of symbolic links (os error 40)"},
  };
  for (const auto& c : cases) {
    for (const char* file : {"config.json", "palettes.json", "notes.json"}) {
      SCOPED_TRACE(std::string(file) + ": " + c.what);
      fs::remove_all(data);
      c.make(data / file);
      const std::string name = file;
      std::function<Result<void>()> save;
      Result<void> read;
      // On failure the load runs twice, once for ok() and once for error(). With the save that
      // follows, that makes three failures with one cause, and the expectation of a single event
      // below covers all of them.
      if (name == "config.json") {
        read = load_config(app).ok() ? Result<void>() : make_error(load_config(app).error());
        save = [&] { return save_config(sample_config(), std::nullopt, app); };
      } else if (name == "palettes.json") {
        read = load_palettes(app).ok() ? Result<void>() : make_error(load_palettes(app).error());
        save = [&] { return save_palettes(app, json::Value("new"), std::nullopt); };
      } else {
        read = load_notes(app).ok() ? Result<void>() : make_error(load_notes(app).error());
        save = [&] { return save_notes(app, json::Value("new"), std::nullopt); };
      }
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), c.cause);
      auto saved = save();
      ASSERT_FALSE(saved.ok());
      EXPECT_EQ(saved.error(), c.cause);
      EXPECT_EQ(std::distance(fs::directory_iterator(data), {}), 1) << "nothing moved, nothing written";
      EXPECT_TRUE(fs::is_symlink(data / file) || fs::is_directory(data / file));
      // Both reads and the save are one spell, told once.
      auto events = app.take_events();
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].event, "document-not-read");
      // told builds the object as file, path, cause, but the JSON writer puts keys in byte order,
      // so `cause` comes first in the payload.
      EXPECT_EQ(events[0].payload, R"({"cause":")" + c.cause + R"(","file":")" + name + R"(","path":")" +
                                       (data / file).string() + R"("})");
      // Mended, a save ends the spell.
      fs::remove(data / file);
      // This successful save erases the spell for the path, and the events are drained after it,
      // so an update event from it is not counted in the next case.
      ASSERT_TRUE(save().ok());
      app.take_events();
    }
  }
}

TEST_F(Storage, ASpellEndsWithASaveOrWithAReadWhenNoSaveFailedInIt) {
  // Steps on palettes.json: a folder in its place, or every rename refused (a full disk), or
  // neither; then a load or a save, and the word it brings, if any.
  enum class Ground { folder, full, sound };
  enum class Op { load, save };
  struct Step { Ground ground; Op op; const char* told; };
  const Step steps[] = {
      {Ground::full, Op::save, "document-not-saved"},
      {Ground::full, Op::load, ""},
      {Ground::sound, Op::load, ""},  // reads, but the spell of failed saves goes on
      {Ground::full, Op::save, ""},
      {Ground::sound, Op::save, ""},  // ends it
      {Ground::folder, Op::load, "document-not-read"},
      {Ground::sound, Op::load, ""},  // ends it: no save failed
      {Ground::folder, Op::load, "document-not-read"},
      {Ground::folder, Op::save, ""},
      {Ground::sound, Op::load, ""},  // a save failed in this one
      {Ground::full, Op::save, "document-not-saved"},  // but another cause: a spell of its own
      {Ground::sound, Op::save, ""},
      {Ground::full, Op::save, "document-not-saved"},
  };
  testing::internal::CaptureStderr();
  int n = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE("step " + std::to_string(++n));
    std::error_code ec;
    // Each step starts with no palettes.json, so a load on sound or full ground finds no file.
    // That counts as a read that succeeded, which is all the spell's rules look at.
    fs::remove_all(data / "palettes.json", ec);
    if (step.ground == Ground::folder) fs::create_directories(data / "palettes.json");
    // The hook answers an error number to refuse a rename, and loads of a missing file rename
    // nothing, so full ground affects the saves only. The null pointer is given the hook's type so
    // that both arms of the conditional agree.
    fsutil::set_before_rename_hook_for_tests(step.ground == Ground::full ? [](const fs::path&, const fs::path&) { return ENOSPC; }
                                                                         : fsutil::BeforeRenameHook(nullptr));
    if (step.op == Op::load) (void)load_palettes(app);
    else (void)save_palettes(app, json::Value("p"), std::nullopt);
    fsutil::set_before_rename_hook_for_tests(nullptr);
    std::vector<std::string> told;
    for (const auto& e : app.take_events())
      if (e.event != "palettes-updated") told.push_back(e.event);
    // An empty `told` in the table stands for silence, so the step must bring no event at all
    // apart from the update already filtered out.
    EXPECT_EQ(told, *step.told ? std::vector<std::string>{step.told} : std::vector<std::string>{});
  }
  testing::internal::GetCapturedStderr();
}

// Covers the count of successful saves kept per folder. A refused write remembers the count at
// that moment, and the next failure of the same file is news if the count has moved since, even
// when the cause is the same.
TEST_F(Storage, ASpellOfRefusedWritesEndsWhenTheFolderTakesASaveOrTheCauseChanges) {
  // Steps on the three files: each save's rename refused as a full disk (ENOSPC) or a read-only
  // one (EROFS) refuses it, or let through; notes.json is a folder throughout, which no save of
  // another file mends.
  enum class Op { load, save };
  struct Step { const char* file; Op op; int refused; const char* told; };
  // Tracing the folder's count: config.json is refused at 0, the palettes' save makes it 1, so the
  // next refusal of config.json with the same cause is told again and remembers 1. The later
  // palettes' save makes it 2, so the EROFS refusal after it is told, although the same cause was
  // quiet before. The notes stay quiet throughout that, because their failures happen while
  // looking at the file and are not marked as the folder's refusal.
  const Step steps[] = {
      {"config.json", Op::save, ENOSPC, "document-not-saved"},
      {"config.json", Op::save, ENOSPC, ""},
      {"palettes.json", Op::save, ENOSPC, "document-not-saved"},
      {"palettes.json", Op::save, 0, ""},  // the disk emptied: the folder takes a save
      {"config.json", Op::save, ENOSPC, "document-not-saved"},  // and is full again: told again
      {"config.json", Op::save, ENOSPC, ""},
      {"config.json", Op::save, EROFS, "document-not-saved"},  // another cause
      {"config.json", Op::load, 0, ""},  // reads, but cannot be written yet
      {"config.json", Op::save, EROFS, ""},
      {"notes.json", Op::load, 0, "document-not-read"},
      {"notes.json", Op::save, 0, ""},
      {"palettes.json", Op::save, 0, ""},
      {"notes.json", Op::save, 0, ""},  // a file that cannot be read is no folder's
      {"notes.json", Op::load, 0, ""},
      {"config.json", Op::save, EROFS, "document-not-saved"},  // the palettes' save came since
      {"config.json", Op::save, 0, ""},
      {"config.json", Op::save, EROFS, "document-not-saved"},
  };
  fs::create_directories(data / "notes.json");
  testing::internal::CaptureStderr();
  int n = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE("step " + std::to_string(++n) + ": " + step.file);
    // Static so that the lambda below can use it without a capture. A static is initialised only
    // once, so the value for each step is assigned in a separate statement.
    static int refused;
    refused = step.refused;
    fsutil::set_before_rename_hook_for_tests(
        refused ? [](const fs::path&, const fs::path&) { return refused; } : fsutil::BeforeRenameHook(nullptr));
    const std::string file = step.file;
    if (file == "config.json") {
      if (step.op == Op::load) (void)load_config(app);
      else (void)save_config(sample_config(), std::nullopt, app);
    } else if (file == "palettes.json") {
      (void)save_palettes(app, json::Value("p"), std::nullopt);
    } else if (step.op == Op::load) {
      (void)load_notes(app);
    } else {
      (void)save_notes(app, json::Value("n"), std::nullopt);
    }
    fsutil::set_before_rename_hook_for_tests(nullptr);
    std::vector<std::string> told;
    for (const auto& e : app.take_events()) {
      if (e.event == "palettes-updated" || e.event == "notes-updated") continue;
      told.push_back(e.event);
      // Spells are kept per file, so a word brought by a step must name the file of that step and
      // not another one that is failing in the same folder.
      EXPECT_NE(e.payload.find("\"file\":\"" + file + "\""), std::string::npos) << e.payload;
    }
    EXPECT_EQ(told, *step.told ? std::vector<std::string>{step.told} : std::vector<std::string>{});
  }
  testing::internal::GetCapturedStderr();
}

// Loads and saves differ in which cause they answer: the loads of the settings and palettes give
// the reader's complaint about the content, while the saves give the reason the rename failed.
// Either way the damaged bytes must still be in place at the end.
TEST_F(Storage, ADamagedFileThatCannotBeSetAsideStaysAndIsNotReplaced) {
  spit(data / "config.json", "{}");
  spit(data / "palettes.json", "[1,");
  spit(data / "notes.json", "[1,");
  // Only the set-aside fails: a save's own replacement of the file would go through.
  fsutil::set_before_rename_hook_for_tests([](const fs::path& from, const fs::path&) {
    return from.extension() == ".json" ? EACCES : 0;
  });
  testing::internal::CaptureStderr();
  auto config = load_config(app);
  auto palettes = load_palettes(app);
  auto notes = load_notes(app);
  auto saved = save_config(sample_config(), std::nullopt, app);
  auto palettes_saved = save_palettes(app, json::Value("new"), std::nullopt);
  auto notes_saved = save_notes(app, json::Value("new"), std::nullopt);
  const std::string log = testing::internal::GetCapturedStderr();
  fsutil::set_before_rename_hook_for_tests(nullptr);

  // The reader's text, as for any file that cannot be read: no window starts from nothing and
  // writes over it. The notes answer none, as a set-aside file would.
  EXPECT_EQ(config.error(), "missing field `version` at line 1 column 2");
  EXPECT_EQ(palettes.error(), json::parse("[1,").error());
  ASSERT_TRUE(notes.ok());
  EXPECT_TRUE(notes->is_null());
  // Nor does a save: the notes page that started from none would have written over the notes.
  EXPECT_EQ(saved.error(), "Permission denied (os error 13)");
  EXPECT_EQ(palettes_saved.error(), "Permission denied (os error 13)");
  EXPECT_EQ(notes_saved.error(), "Permission denied (os error 13)");
  EXPECT_EQ(slurp(data / "config.json"), "{}");
  EXPECT_EQ(slurp(data / "palettes.json"), "[1,");
  EXPECT_EQ(slurp(data / "notes.json"), "[1,");
  // Three entries are the three damaged originals. No set-aside copy was made, and each save
  // stopped before it created a temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(data), {}), 3);
  std::vector<std::string> told;
  for (const auto& e : app.take_events()) told.push_back(e.event);
  // The settings and the palettes are told at their read, and their saves are the same spell; the
  // notes, read as none, at their save.
  EXPECT_EQ(told, (std::vector<std::string>{"document-not-read", "document-not-read", "document-not-saved"}))
      << "nothing set aside";
  // Searched for and not compared whole, because every load and save here tries the set-aside
  // again and writes its own line.
  EXPECT_NE(log.find("config.json: cannot be read (missing field `version` at line 1 column 2) and could not be "
                     "set aside: Permission denied (os error 13)\n"),
            std::string::npos)
      << log;
}

TEST_F(Storage, OnlyAMissingSettingsFileCountsAsAFirstRun) {
  // A config.json that exists but cannot be examined must not be answered as "no settings":
  // the front end would run its first-run setup and save over the user's file.
  fs::create_directories(data);
  fs::create_symlink("config.json", data / "config.json");  // a loop: stat fails with ELOOP
  // stat follows the link and fails with ELOOP. file_present answers "not there" for ENOENT alone,
  // so this comes back as an error instead of an empty settings record.
  auto r = load_config(app);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Too many levels of symbolic links (os error 40)");
}

TEST_F(Storage, SaveCreatesTheFolderAndLoadReadsTheRecordBack) {
  AppConfig c = sample_config();
  // "Timer 5:00" would be repaired to "Timer" on loading and the equality below would fail, so the
  // record starts out with the repaired label.
  c.buttons[0].label = "Timer";
  ASSERT_TRUE(save_config(c, std::nullopt, app).ok());
  EXPECT_EQ(slurp(data / "config.json"), records::write_app_config(c));
  auto back = load_config(app);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, c);
  EXPECT_EQ(std::distance(fs::directory_iterator(data), {}), 1) << "no temporary file is left";
}

TEST_F(Storage, AnInterruptedSaveKeepsTheOldSettings) {
  ASSERT_TRUE(save_config(sample_config(), std::nullopt, app).ok());
  const std::string before = slurp(data / "config.json");
  AppConfig changed = sample_config();
  changed.theme = "light";
  // The hook refuses the last step, after the new text has been written beside the old file. The
  // old bytes surviving shows that the replacement happens only at the rename.
  fsutil::set_before_rename_hook_for_tests([](const fs::path&, const fs::path&) { return ENOSPC; });
  auto r = save_config(changed, std::nullopt, app);
  fsutil::set_before_rename_hook_for_tests(nullptr);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No space left on device (os error 28)");
  EXPECT_EQ(slurp(data / "config.json"), before);
}

TEST_F(Storage, SaveAnswersTheCauseWhenTheFolderCannotBeMade) {
  spit(tmp.dir / "data", "a file where the folder should be");
  auto r = save_config(sample_config(), std::nullopt, app);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");

  // This application has no folders set, so the path cannot be resolved. The save fails before it
  // has a file to look at, and both commands hand back the resolver's text.
  FakeApp unresolved(FakeApp::MainLoop::pumped);
  EXPECT_EQ(save_config(sample_config(), std::nullopt, unresolved).error(), "unknown path");
  EXPECT_EQ(load_config(unresolved).error(), "unknown path");
}

// A load_config reply as a page sends it back as `base`: parsed, and read as the argument is.
AppConfig page_copy(const AppConfig& reply, std::string_view from = {}, std::string_view to = {}) {
  // Follows the route of a page's copy: the reply's text, then a JSON value, then a record. The
  // optional `from` and `to` edit the text on the way, to imitate a page that writes a number in
  // another form.
  std::string text = records::reply_app_config(reply);
  if (!from.empty()) text = with(text, from, to);
  auto value = json::parse(text);
  EXPECT_TRUE(value.ok());
  auto back = records::app_config_from_value(*value);
  EXPECT_TRUE(back.ok()) << back.error();
  return *back;
}

TEST_F(Storage, ASaveBuiltOnAnOlderReadIsRefusedAndWritesNothing) {
  AppConfig dock = sample_config();
  dock.showNames = false;
  AppConfig settings = sample_config();
  settings.checkUpdates = false;

  // Both read the missing file; the first to save writes, the other is refused.
  const AppConfig none = page_copy(*load_config(app));
  ASSERT_TRUE(save_config(dock, none, app).ok());
  auto refused = save_config(settings, none, app);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kSettingsChanged);
  EXPECT_EQ(slurp(data / "config.json"), records::write_app_config(dock));
  EXPECT_TRUE(app.take_events().empty()) << "a refusal is no failed save";

  // Read again, it writes; without a base a save writes whatever the file holds.
  ASSERT_TRUE(save_config(settings, page_copy(*load_config(app)), app).ok());
  EXPECT_EQ(slurp(data / "config.json"), records::write_app_config(settings));
  ASSERT_TRUE(save_config(dock, std::nullopt, app).ok());
  EXPECT_EQ(slurp(data / "config.json"), records::write_app_config(dock));
}

TEST_F(Storage, ABaseIsComparedAsLoadConfigAnswersTheFile) {
  // Legacy values (repaired in the reply), read-only fields (left out of it), and a -0.0 that the
  // page's numbers write back as 0: the file has not changed since it was read.
  std::string text = with(three_buttons(), "\"label\": \"Timer\"", "\"label\": \"Timer 5:00\"");
  text = with(text, "\"companionCharacters\": [", "\"lock_position\": true, \"companionCharacter\": \"fox.gif\", \"companionCharacters\": [");
  text = with(text, "\"position\": {\n    \"x\": 0.0", "\"position\": {\n    \"x\": -0.0");
  spit(data / "config.json", text);
  auto reply = load_config(app);
  ASSERT_TRUE(reply.ok()) << reply.error();
  // The reply's -0.0 is turned into 0 before it is parsed back. The two numbers are equal by value
  // though their texts differ, so the save must go through; a comparison of texts would refuse it.
  const AppConfig base = page_copy(*reply, json::format_real(-0.0), "0");
  EXPECT_TRUE(save_config(sample_config(), base, app).ok());
  EXPECT_EQ(slurp(data / "config.json"), records::write_app_config(sample_config()));
}

// The failure comes from making the folder, before any of the three files is looked at, so the
// same cause and the same rule apply to all of them. Each file has its own path and so its own
// spell.
TEST_F(Storage, AFailedSaveIsToldOncePerSpellOfFailures) {
  const std::pair<const char*, std::function<Result<void>()>> saves[] = {
      {"config.json", [&] { return save_config(sample_config(), std::nullopt, app); }},
      {"palettes.json", [&] { return save_palettes(app, json::Value("p"), std::nullopt); }},
      {"notes.json", [&] { return save_notes(app, json::Value("n"), std::nullopt); }},
  };
  const fs::path in_the_way = tmp.dir / "data";
  for (const auto& [name, save] : saves) {
    SCOPED_TRACE(name);
    const std::string path = (data / name).string();
    const std::string told = std::string(R"j({"cause":"Not a directory (os error 20)","file":")j") + name +
                             R"j(","path":")j" + path + R"j("})j";
    // Takes all pending events and keeps only the payloads of failed saves. The update events of
    // successful saves are dropped here too, so each call reports only what happened since the one
    // before.
    auto not_saved = [&] {
      std::vector<std::string> out;
      for (const auto& e : app.take_events()) {
        if (e.event != "document-not-saved") continue;
        EXPECT_TRUE(e.label.empty()) << "every window";
        out.push_back(e.payload);
      }
      return out;
    };
    spit(in_the_way, "a file where the folder should be");
    testing::internal::CaptureStderr();
    EXPECT_EQ(save().error(), "Not a directory (os error 20)");
    // The second failure has the same cause and no save has succeeded in the folder in between, so
    // it adds neither a line nor an event. The expectations below want one of each for the two
    // calls.
    EXPECT_FALSE(save().ok());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(name) + ": cannot be saved at " + path + ": Not a directory (os error 20)\n");
    EXPECT_EQ(not_saved(), std::vector<std::string>{told});

    // A save that succeeds ends the spell; the next failure starts another.
    fs::remove(in_the_way);
    ASSERT_TRUE(save().ok());
    EXPECT_TRUE(not_saved().empty());
    // The successful save made "data" a folder with content, so it takes remove_all to clear it
    // before a plain file can stand in its place again.
    fs::remove_all(in_the_way);
    spit(in_the_way, "again");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(save().ok());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(not_saved(), std::vector<std::string>{told});
    fs::remove(in_the_way);
  }
}

// The repair needs a list of exactly one "__default__" and a legacy value that is neither empty
// nor "__default__". Only the first case meets both; the empty list stays empty even though a
// legacy character is there.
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

// Both repairs act on "system" buttons and match exactly. The emoji must be the plug's four bytes
// and nothing more, so a plug followed by a variation selector stays, and so does a plug on a
// button whose action is not "shutdown".
TEST(LegacyRepairs, ShutdownEmojiAndTimerAndAlarmLabels) {
  const std::string plug = "\xF0\x9F\x94\x8C", power = "\xE2\x8F\xBB";
  struct Case { ButtonConfig in; std::string label, emoji; };
  auto other = system_button("timer:300", "Alarma 07:30");
  other.type = "keyboard";
  // The refused labels each miss the pattern at another point. "Timer 100:00" has three digits
  // before the colon, "Timer 5:0" has one after it, and "Timer 5:00 " and "Timer 5:00:00" have
  // something left over. The double space leaves no digit where the first one belongs. "Alarm
  // 07:30" on a timer action fails because only the timer names are tried, and "Timer:300" because
  // the action prefix is matched with its case.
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

// The same file is read both ways: the load answers "Timer" and leaves the bytes alone, while the
// import answers "Timer 5:00", since import_config does not call the repairs.
TEST_F(Storage, LoadRepairsInMemoryOnlyAndImportDoesNotRepair) {
  AppConfig c = sample_config();
  c.buttons = {system_button("timer:300", "Timer 5:00")};
  ASSERT_TRUE(save_config(c, std::nullopt, app).ok());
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

  // A failed export onto an earlier one (a full disk) leaves that one whole.
  AppConfig other = sample_config();
  other.theme = "light";
  fsutil::set_before_rename_hook_for_tests([](const fs::path&, const fs::path&) { return ENOSPC; });
  auto full = export_config(other, file.string());
  fsutil::set_before_rename_hook_for_tests(nullptr);
  EXPECT_EQ(full.error(), "Error escribiendo archivo: No space left on device (os error 28)");
  EXPECT_EQ(slurp(file), records::write_app_config(sample_config()));
  // The exported file is the only entry because export and import never touch the application's
  // folders, so neither "data" nor "cache" has been made. It also shows that the refused export
  // removed its temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.dir), {}), 1) << "nothing left beside it";

  // An export does not create the folder it is sent to, unlike a save of the settings, so a
  // missing parent is an error and must still be missing afterwards.
  EXPECT_EQ(export_config(sample_config(), (tmp.dir / "nope" / "x.mirvane").string()).error(),
            "Error escribiendo archivo: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(tmp.dir / "nope"));
  EXPECT_EQ(import_config((tmp.dir / "missing.mirvane").string()).error(),
            "Error leyendo archivo: No such file or directory (os error 2)");
  spit(tmp.dir / "latin1.mirvane", "{\"theme\":\"caf\xE9\"}");
  // Bytes that are not UTF-8 fail while the file is being read, so they get the reading prefix.
  // Valid text that is not a settings record, such as `{}` below, gets the parsing prefix.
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
  ASSERT_TRUE(save_palettes(app, *doc, std::nullopt).ok());
  // The writer normalises: `b` came first in the input but keys come out in byte order, and 2.5e0
  // is written as 2.5. The file is indented, while the event's payload carries the same document
  // in compact form.
  EXPECT_EQ(slurp(data / "palettes.json"),
            "{\n  \"a\": {\n    \"hex\": \"#FFE0C0\",\n    \"name\": \"Piel\"\n  },\n  \"b\": [\n    1,\n    2.5\n  ]\n}");
  auto events = app.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "palettes-updated");
  EXPECT_TRUE(events[0].label.empty()) << "every window";
  EXPECT_EQ(events[0].payload, R"({"a":{"hex":"#FFE0C0","name":"Piel"},"b":[1,2.5]})");
  EXPECT_EQ(*load_palettes(app), *doc);

  // A stored null is valid JSON and is written as a file, yet it loads as the same answer as no
  // file at all. A caller cannot tell the two apart.
  ASSERT_TRUE(save_palettes(app, json::Value(), std::nullopt).ok());
  EXPECT_EQ(slurp(data / "palettes.json"), "null");
  EXPECT_TRUE(load_palettes(app)->is_null());
}

TEST_F(Storage, AFailedPalettesSaveEmitsNothingAndKeepsTheOldFile) {
  ASSERT_TRUE(save_palettes(app, json::Value("old"), std::nullopt).ok());
  // Drains the update of the first save. Left in the queue, it would be found by the loop below
  // and taken for an update of the failed save.
  app.take_events();
  fsutil::set_before_rename_hook_for_tests([](const fs::path&, const fs::path&) { return EIO; });
  auto r = save_palettes(app, json::Value("new"), std::nullopt);
  fsutil::set_before_rename_hook_for_tests(nullptr);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Input/output error (os error 5)");
  for (const auto& e : app.take_events()) EXPECT_NE(e.event, "palettes-updated");
  EXPECT_EQ(slurp(data / "palettes.json"), "\"old\"");
}

// --- guarded saves of the palettes and the notes ---

TEST_F(Storage, ADocumentSaveBuiltOnAnOlderReadIsRefusedAndWritesNothing) {
  using Save = Result<void> (*)(shell::AppHandle&, const json::Value&, const std::optional<json::Value>&);
  using Load = Result<json::Value> (*)(shell::AppHandle&);
  struct Doc { const char* file; Save save; Load load; std::string_view changed; };
  const Doc docs[] = {{"palettes.json", &save_palettes, &load_palettes, kPalettesChanged},
                      {"notes.json", &save_notes, &load_notes, kNotesChanged}};
  // Dereferences the parse result without checking it, so it is meant only for literals that are
  // valid JSON.
  auto parsed = [](const char* text) { return *json::parse(text); };
  for (const auto& d : docs) {
    SCOPED_TRACE(d.file);
    fs::remove_all(data);
    auto saved_events = [&] {
      std::vector<std::string> out;
      for (const auto& e : app.take_events()) out.push_back(e.event);
      return out;
    };
    const std::vector<std::string> updated{std::string(d.file) == "palettes.json" ? "palettes-updated" : "notes-updated"};

    // Both windows read no file: the first to save writes, the other is refused.
    const json::Value none = *d.load(app);
    ASSERT_TRUE(d.save(app, parsed(R"({"rev": 5, "x": [1]})"), none).ok());
    auto refused = d.save(app, parsed(R"({"rev": 6, "x": [2]})"), none);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), d.changed);
    EXPECT_EQ(*d.load(app), parsed(R"({"rev": 5, "x": [1]})"));
    EXPECT_EQ(saved_events(), updated) << "a refusal is neither a failure nor an update";

    // Built on what the file holds, as a page's numbers write it back: written.
    ASSERT_TRUE(d.save(app, parsed(R"({"rev": 7})"), parsed(R"({"x": [1.0], "rev": 5e0})")).ok());
    EXPECT_EQ(*d.load(app), parsed(R"({"rev": 7})"));
    saved_events();

    // Edited by hand since: refused; without a base, written whatever the file holds.
    spit(data / d.file, R"({"rev": 7, "mine": "by hand"})");
    // The file's `rev` equals the base's 7, but it has an extra key. The whole document is
    // compared, so a matching revision number alone does not let the save through.
    EXPECT_EQ(d.save(app, parsed(R"({"rev": 8})"), parsed(R"({"rev": 7})")).error(), d.changed);
    EXPECT_EQ(slurp(data / d.file), R"({"rev": 7, "mine": "by hand"})");
    ASSERT_TRUE(d.save(app, parsed(R"({"rev": 9})"), std::nullopt).ok());
    saved_events();

    // Damaged by hand since: set aside, told, and replaced, since nothing in it can be built on.
    spit(data / d.file, R"({"rev": 9,)");
    testing::internal::CaptureStderr();
    // A file that does not parse cannot be compared with the base, so the damaged text is moved
    // aside and the save goes on instead of answering that the file changed.
    ASSERT_TRUE(d.save(app, parsed(R"({"rev": 10})"), parsed(R"({"rev": 9})")).ok());
    testing::internal::GetCapturedStderr();
    std::vector<std::string> want{"document-set-aside"};
    want.insert(want.end(), updated.begin(), updated.end());
    EXPECT_EQ(saved_events(), want);
    EXPECT_EQ(*d.load(app), parsed(R"({"rev": 10})"));
    auto kept = others(data, d.file);
    // One copy only: the file edited by hand earlier was valid JSON and was overwritten by the
    // save without a base, not set aside.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.begin()->second, R"({"rev": 9,)");
  }
}

// --- notes ---

TEST_F(Storage, NotesGoThroughATemporaryFileThatDoesNotStayAndReachEveryWindow) {
  EXPECT_TRUE(load_notes(app)->is_null());
  EXPECT_FALSE(fs::exists(data));
  auto doc = json::parse(R"({"notes":[{"id":"n1","text":"línea\nsegunda"}]})");
  ASSERT_TRUE(save_notes(app, *doc, std::nullopt).ok());
  EXPECT_FALSE(fs::exists(data / "notes.json.tmp"));
  EXPECT_EQ(*load_notes(app), *doc);
  auto events = app.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "notes-updated");
  EXPECT_TRUE(events[0].label.empty()) << "every window";
  EXPECT_EQ(events[0].payload, R"({"notes":[{"id":"n1","text":"línea\nsegunda"}]})");

  // A failed write (a folder where its temporary file goes) tells nobody of notes it did not
  // write.
  fs::create_directory(data / "notes.json.tmp");
  testing::internal::CaptureStderr();
  auto failed = save_notes(app, json::Value("new"), std::nullopt);
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(failed.ok());
  for (const auto& e : app.take_events()) EXPECT_NE(e.event, "notes-updated");
  EXPECT_EQ(*load_notes(app), *doc);
}

// Both set-asides may fall within the same second. The second then finds its name taken and moves
// on to the next counter, giving for instance notes.corrupt-1700000000.json and
// notes.corrupt-1700000000-1.json. The test accepts either form and checks that both contents
// survive.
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
  // Directory iteration has no fixed order, so the contents are sorted before they are compared.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"first broken", "second broken"}));
}

// Counter 0 adds no suffix, so the first copy in a second has the plain name and later ones end in
// -1, -2 and so on. The ".json" extension stays at the end in each form.
TEST(SetAsideName, ReplacesTheExtensionAndCountsFromOne) {
  EXPECT_EQ(set_aside_path("/d/notes.json", 1700000000, 0), "/d/notes.corrupt-1700000000.json");
  EXPECT_EQ(set_aside_path("/d/notes.json", 0, 2), "/d/notes.corrupt-0-2.json");
  EXPECT_EQ(set_aside_path("/d/config.json", 1700000000, 1), "/d/config.corrupt-1700000000-1.json");
  EXPECT_EQ(set_aside_path("/d/palettes.json", 5, 0), "/d/palettes.corrupt-5.json");
}
