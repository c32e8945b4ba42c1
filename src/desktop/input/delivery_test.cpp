#include "desktop/input/delivery.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "desktop/input/input_fakes.h"

namespace mirvane::desktop::input {
namespace {

using testing::Journal;

constexpr WindowId kEditor = 7;     // the foreign application the user works in
constexpr WindowId kBeneath = 9;    // what the window manager focuses when ours is hidden
constexpr WindowId kOurs = 1;

struct Rig {
  Journal j;
  testing::FakeSink sink{j};
  testing::FakeDesktop desktop{j};
  testing::FakeClock clock{j};
  testing::FakeLayout layout;
  shell::testing::FakeApp app{j};
  WindowId stored = 0;
  KeyDelivery delivery{sink, desktop, clock, [this] { j.push_back("start tracker"); },
                       [this] { return stored; }};

  Rig() {
    desktop.alive = {kEditor, kBeneath, kOurs};
    desktop.front = kOurs;
    app.add_window("main");
    app.add_window("palette");
    app.on_hide([this] { desktop.front = kBeneath; });
  }
  std::string keys(std::vector<std::string> k, std::optional<std::string_view> label = {}) {
    return simulate_keys(delivery, layout, app, k, label);
  }
};

// Ctrl+Shift+Z as it goes to the application of `w`: the releases once it has read the presses.
Journal chord_sent(WindowId w) {
  return {"keys +A2 +A0 +5A", "read " + std::to_string(w), "keys -5A -A0 -A2"};
}
Journal a_sent(WindowId w) { return {"keys +41", "read " + std::to_string(w), "keys -41"}; }

Journal concat(std::initializer_list<Journal> parts) {
  Journal out;
  for (const Journal& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Journal polls(int n) { return Journal(static_cast<std::size_t>(n), "wait 10"); }

TEST(KeyDelivery, StoredWindowThatComesToTheFrontGetsTheKeysAfterOneWait) {
  Rig r;
  r.stored = kEditor;
  EXPECT_EQ(r.keys({"ctrl", "shift", "z"}), "ok");
  EXPECT_EQ(r.j, concat({{"start tracker", "activate 7", "wait 150"}, chord_sent(kEditor)}));
}

TEST(KeyDelivery, WithoutAStoredWindowTheCallerStepsAsideAndComesBackUnfocused) {
  Rig r;
  EXPECT_EQ(r.keys({"ctrl", "shift", "z"}), "ok");
  EXPECT_EQ(r.j, concat({{"start tracker", "hide main", "wait 150"}, chord_sent(kBeneath),
                         {"wait 50", "unfocusable main", "show main", "focusable main",
                          "wait 50"}}));
}

TEST(KeyDelivery, AClosedStoredWindowSkipsTheDirectAttemptAndItsWait) {
  Rig r;
  r.stored = 42;  // never was, or is gone
  EXPECT_EQ(r.keys({"ctrl", "shift", "z"}), "ok");
  EXPECT_EQ(r.j[1], "hide main");
  EXPECT_EQ(std::count(r.j.begin(), r.j.end(), "wait 150"), 1);
}

TEST(KeyDelivery, ARefusedActivationFallsBackWithAllFourWaits) {
  Rig r;
  r.stored = kEditor;
  r.desktop.refuses = {kEditor};
  EXPECT_EQ(r.keys({"ctrl", "shift", "z"}), "ok");
  EXPECT_EQ(r.j, concat({{"start tracker", "activate 7", "wait 150", "hide main", "wait 150"},
                         chord_sent(kBeneath),
                         {"wait 50", "unfocusable main", "show main", "focusable main",
                          "wait 50"}}));
}

// A window manager may call a window active before the keyboard's keys go to it: the keys wait
// for them to, on either path, and on the direct one no longer than they would have waited for
// the window to come to the front.
TEST(KeyDelivery, TheKeysWaitUntilTheKeyboardFocusIsInTheApplication) {
  const Journal stepped_back = {"wait 50", "unfocusable main", "show main", "focusable main",
                                "wait 50"};
  const int limit = static_cast<int>(kFocusWait / kFocusPoll);
  struct Case {
    const char* name;
    bool stored;
    int lags;
    bool never;  // the window that comes to the front never gets the keyboard
    Journal journal;
  };
  const Case cases[] = {
      {"direct, the focus a moment late", true, 3, false,
       concat({{"start tracker", "activate 7", "wait 150"}, polls(3), chord_sent(kEditor)})},
      {"direct, the focus never there: the caller steps aside", true, 0, true,
       concat({{"start tracker", "activate 7", "wait 150"}, polls(limit), {"hide main", "wait 150"},
               chord_sent(kBeneath), stepped_back})},
      {"stepping aside, the focus a moment late", false, 2, false,
       concat({{"start tracker", "hide main", "wait 150"}, polls(2), chord_sent(kBeneath),
               stepped_back})},
      {"stepping aside, the focus never there: sent where the keyboard's go", false, 0, true,
       concat({{"start tracker", "hide main", "wait 150"}, polls(limit), chord_sent(kBeneath),
               stepped_back})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    if (c.stored) r.stored = kEditor;
    r.desktop.focus_lags = c.lags;
    if (c.never) r.desktop.never_focused = {c.stored ? kEditor : kBeneath};
    EXPECT_EQ(r.keys({"ctrl", "shift", "z"}), "ok");
    EXPECT_EQ(r.j, c.journal);
  }
  // Nothing to send: the focus is not waited for.
  Rig r;
  r.stored = kEditor;
  r.desktop.never_focused = {kEditor};
  EXPECT_EQ(r.keys({"capslock", "ab"}), "no valid keys");
  EXPECT_EQ(r.j, (Journal{"start tracker", "activate 7", "wait 150"}));
}

TEST(KeyDelivery, AnApplicationThatCannotSayItReadThePressesGetsTheReleasesAfterAPause) {
  Rig r;
  r.stored = kEditor;
  r.desktop.unasked = {kEditor};
  EXPECT_EQ(r.keys({"ctrl", "shift", "z"}), "ok");
  EXPECT_EQ(r.j, (Journal{"start tracker", "activate 7", "wait 150", "keys +A2 +A0 +5A",
                          "wait 20", "keys -5A -A0 -A2"}));
  // Nothing in front to ask.
  Rig none;
  none.app.on_hide([&] { none.desktop.front = 0; });
  EXPECT_EQ(none.keys({"a"}), "ok");
  EXPECT_EQ(none.j, (Journal{"start tracker", "hide main", "wait 150", "keys +41", "wait 20",
                             "keys -41", "wait 50", "unfocusable main", "show main",
                             "focusable main", "wait 50"}));
}

TEST(KeyDelivery, FocusGoesBackToWhatWasInFrontWhenTheReshownWindowTookIt) {
  Rig r;
  r.app.on_show([&] { r.desktop.front = kOurs; });  // a window manager that ignores the hint
  EXPECT_EQ(r.keys({"a"}), "ok");
  EXPECT_EQ(r.j, concat({{"start tracker", "hide main", "wait 150"}, a_sent(kBeneath),
                         {"wait 50", "unfocusable main", "show main", "focusable main",
                          "activate 9", "wait 50"}}));
}

TEST(KeyDelivery, NothingInFrontAfterHidingMeansNoActivationAfterwards) {
  Rig r;
  r.app.on_hide([&] { r.desktop.front = 0; });
  EXPECT_EQ(r.keys({"a"}), "ok");
  EXPECT_EQ(std::count_if(r.j.begin(), r.j.end(),
                          [](const std::string& s) { return s.rfind("activate", 0) == 0; }),
            0);
}

TEST(KeyDelivery, TheWindowLabelPicksWhichWindowStepsAside) {
  struct Case {
    std::optional<std::string_view> label;
    const char* hidden;  // nullptr: no window step at all
  };
  const Case cases[] = {{std::nullopt, "main"}, {"palette", "palette"}, {"ghost", nullptr},
                        {"", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label.value_or("<none>")));
    Rig r;
    EXPECT_EQ(r.keys({"a"}, c.label), "ok");
    if (c.hidden) {
      const std::string w = c.hidden;
      EXPECT_EQ(r.j, concat({{"start tracker", "hide " + w, "wait 150"}, a_sent(kBeneath),
                             {"wait 50", "unfocusable " + w, "show " + w, "focusable " + w,
                              "wait 50"}}));
    } else {
      // Nothing stepped aside: the keys go to what is in front, ours.
      EXPECT_EQ(r.j, concat({{"start tracker", "wait 150"}, a_sent(kOurs), {"wait 50", "wait 50"}}));
    }
  }
  Rig direct;
  direct.stored = kEditor;
  EXPECT_EQ(direct.keys({"a"}, "palette"), "ok");
  EXPECT_EQ(std::count(direct.j.begin(), direct.j.end(), "hide palette"), 0);
}

// What a button does besides its reply: each hands the focus back, whatever it answers.
const Journal kHandedBackDirectly = {"start tracker", "activate 7", "wait 150"};
const Journal kHandedBackByStepping = {"start tracker", "hide main", "wait 150", "unfocusable main",
                                       "show main", "focusable main", "wait 50"};

TEST(KeyCommands, RefusalsSendNothingAndStillHandTheFocusBack) {
  struct Case {
    std::vector<std::string> keys;  // one key: the single-key command
    const char* reply;
  };
  const Case cases[] = {
      {{"ArrowUp"}, "unsupported key: ArrowUp"},
      {{"\xf0\x9f\x98\x80"}, "unsupported key: \xf0\x9f\x98\x80"},
      {{"capslock", "ab"}, "no valid keys"},
      {{}, "no valid keys"},
  };
  for (const Case& c : cases) {
    for (const bool stored : {true, false}) {
      SCOPED_TRACE(::testing::PrintToString(c.keys) + (stored ? " direct" : " stepping aside"));
      Rig r;
      if (stored) r.stored = kEditor;
      const std::string reply = c.keys.size() == 1
                                    ? simulate_key(r.delivery, r.layout, r.app, c.keys[0])
                                    : r.keys(c.keys);
      EXPECT_EQ(reply, c.reply);
      EXPECT_EQ(r.j, stored ? kHandedBackDirectly : kHandedBackByStepping);
      EXPECT_EQ(r.desktop.front, stored ? kEditor : kBeneath);
    }
  }
}

// A media key goes to the application once it is in front again; a mouse action happens first,
// on the clicked dock, which the hand-back then takes the focus from.
TEST(InputButtons, MediaAndMouseButtonsHandTheFocusBackWhateverTheyAnswer) {
  const Journal stepped_aside = {"start tracker", "hide main", "wait 150"};
  const Journal stepped_back = {"unfocusable main", "show main", "focusable main", "wait 50"};
  struct Case {
    bool media;
    const char* action;
    const char* reply;
    Journal direct, stepping;  // the whole journal on either path
  };
  const Case cases[] = {
      {true, "play", "ok", concat({kHandedBackDirectly, {"keys +B3e -B3e"}}),
       concat({stepped_aside, {"keys +B3e -B3e", "wait 50"}, stepped_back})},
      {true, "Play", "unknown action: Play", kHandedBackDirectly,
       concat({stepped_aside, {"wait 50"}, stepped_back})},
      {false, "mouseBack", "ok", concat({{"mouse 80/1 100/1"}, kHandedBackDirectly}),
       concat({{"mouse 80/1 100/1"}, kHandedBackByStepping})},
      {false, "rightClick", "unknown mouse action: rightClick", kHandedBackDirectly,
       kHandedBackByStepping},
  };
  for (const Case& c : cases) {
    for (const bool stored : {true, false}) {
      SCOPED_TRACE(std::string(c.action) + (stored ? " direct" : " stepping aside"));
      Rig r;
      if (stored) r.stored = kEditor;
      const std::string reply = c.media ? press_media_button(r.delivery, r.app, c.action)
                                        : press_mouse_button(r.delivery, r.app, c.action);
      EXPECT_EQ(reply, c.reply);
      EXPECT_EQ(r.j, stored ? c.direct : c.stepping);
      EXPECT_EQ(r.desktop.front, stored ? kEditor : kBeneath);
    }
  }
}

TEST(KeyCommands, AKeyTheKeyboardCannotPressIsAnsweredAndNothingIsSent) {
  struct Case {
    std::vector<std::string> keys;  // one key: the single-key command
    const char* reply;
  };
  const Case cases[] = {
      {{"Pause"}, "unsupported key: Pause"},
      {{"!"}, "unsupported key: !"},             // its Shift has no key
      {{"ctrl", "Pause", "x"}, "unsupported key: Pause"},
      {{"ctrl", "f13", "Pause"}, "unsupported key: f13"},  // the first one, as given
      {{"CapsLock", "a"}, "unsupported key: CapsLock"},      // it stands for Shift here
      {{"["}, "unsupported key: ["},             // no key of the layout types it
      {{"ctrl", "["}, "unsupported key: ["},     // not Ctrl alone
      {{"alt", "arrowup", "`"}, "unsupported key: `"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    Rig r;
    r.stored = kEditor;
    r.layout.keys[u'!'] = {0x131, kShiftStateShift};
    r.layout.missing = {0x13 /* Pause */, 0x7C /* F13 */, 0x10 /* generic Shift */};
    const std::string reply = c.keys.size() == 1
                                  ? simulate_key(r.delivery, r.layout, r.app, c.keys[0])
                                  : r.keys(c.keys);
    EXPECT_EQ(reply, c.reply);
    EXPECT_EQ(r.j, kHandedBackDirectly) << "nothing is sent, and the focus goes back";
  }
  // A key the chord rules drop needs no key of its own.
  Rig r;
  r.stored = kEditor;
  r.layout.missing = {0x90 /* Num Lock */};
  EXPECT_EQ(r.keys({"numlock", "a"}), "ok");
  EXPECT_EQ(r.j.back(), "keys -41");
}

TEST(KeyCommands, ASingleKeyIsPressedAsParsedWithoutChordRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"CapsLock", "keys +14"},  // toggles Caps Lock: no chord to stand in for
      {"A", "keys +41"},         // lower-cased first: no Shift
      {"NumLock", "keys +90"},
  };
  for (const auto& [key, line] : cases) {
    SCOPED_TRACE(key);
    Rig r;
    r.stored = kEditor;
    EXPECT_EQ(simulate_key(r.delivery, r.layout, r.app, key), "ok");
    ASSERT_EQ(r.j.size(), 6u);
    EXPECT_EQ(r.j[3], line);
  }
}

TEST(ForegroundTracking, StoresOnlyOtherProcessesWindows) {
  last_foreign_foreground_window.store(0);
  const auto self = static_cast<std::uint32_t>(::getpid());
  on_foreground_event(5, self);
  EXPECT_EQ(last_foreign_foreground_window.load(), 0u);
  on_foreground_event(6, self + 1);
  EXPECT_EQ(last_foreign_foreground_window.load(), 6u);
  on_foreground_event(0, self + 1);
  on_foreground_event(5, self);
  EXPECT_EQ(last_foreign_foreground_window.load(), 6u);  // kept, never cleared
  on_foreground_event(8, 0);                             // owner unknown: not ours
  EXPECT_EQ(last_foreign_foreground_window.load(), 8u);
}

TEST(ForegroundTracking, TheTrackerThreadStartsOncePerProcess) {
  std::mutex mu;
  std::condition_variable cv;
  int first = 0, later = 0;
  start_tracker_once([&] {
    std::lock_guard lock(mu);
    ++first;
    cv.notify_all();
  });
  auto again = [&] {
    std::lock_guard lock(mu);
    ++later;
    cv.notify_all();
  };
  start_tracker_once(again);
  start_tracker_once(again);
  EXPECT_TRUE(foreground_tracker_started.load());
  std::unique_lock lock(mu);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return first == 1; }));
  // Bounded check that nothing else runs: a second thread would have started by now.
  EXPECT_FALSE(cv.wait_for(lock, std::chrono::milliseconds(200), [&] { return later > 0; }));
}

}  // namespace
}  // namespace mirvane::desktop::input
