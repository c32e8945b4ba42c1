/*
 * Drives the watchdog through a scripted window system and compares the requests it sends and the
 * log lines it writes with exact expected values. A test fills in the fake's script, runs one or
 * more ticks through the rig, and then reads back the recorded requests, log and failure counters.
 * Change notices are simulated, so the settle wait takes no real time. The rectangle, title and
 * time-stamp helpers are checked directly with tables of edge values. The log file tests write
 * real files under a temporary folder of their own.
 */
#include "desktop/topmost/watchdog.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

#include "desktop/topmost/suspension.h"
#include "shell/testing/fake_app.h"

namespace mirvane::desktop {
namespace {

using Lines = std::vector<std::string>;

// A scripted z-order: each of our windows (by label) has a topmost bit (none: cannot be
// examined) and a list of foreign windows above it, nearest first. Every frame is kOneScreen
// unless `frames` says otherwise (none: it cannot be read), so all of them overlap. A successful request puts
// the window back on top until the next tick (the script then holds again), after
// `notices_before_effect` change notices, unless the window system ignores its label.
constexpr ScreenRect kOneScreen{0, 0, 1600, 1000};
// Starts at x = 1600, one past the last column of kOneScreen (0 to 1599), so the two touch without
// sharing a pixel.
constexpr ScreenRect kOtherScreen{1600, 0, 1600, 1000};
// Windows of ours share this id, so one entry under it in `frames` sets the frame for all of them.
// The tests number foreign windows from 1 up, which must stay clear of 100.
constexpr StackWindow kOurs = 100;  // every window of ours in the fake

// Answers come from the script until a request succeeds. The label then enters `on_top_`, which
// overrides the script with "topmost, nothing above", or waits in `pending_` until enough change
// notices have been handed out.
class FakeStacking : public StackingModel {
 public:
  // The defaults describe an ordinary visible window. The tests initialise this by position, so
  // reordering the fields would silently change what their braces mean.
  struct Foreign {
    bool topmost = false;
    bool visible = true;
    std::uint32_t pid = 0;
    std::string title;
    bool fullscreen = false;
  };

  // A label that is absent and one mapped to nullopt read the same: the window cannot be examined
  // and its check is skipped.
  std::map<std::string, std::optional<bool>> bit;
  // An id listed here needs an entry in `foreign`, because the lookups use `at` and throw for an
  // unknown id.
  std::map<std::string, std::vector<StackWindow>> above;
  std::map<StackWindow, Foreign> foreign;
  // An absent id and a stored nullopt differ here: the first gives kOneScreen, the second a frame
  // that cannot be read.
  std::map<StackWindow, std::optional<ScreenRect>> frames;
  // One result is consumed per request, removals and KEEP_OVER included, so a remove-then-add pair
  // takes two entries.
  std::deque<std::uint32_t> errors;  // the results of the next requests (default 0)
  // Such a request is still recorded and still answers 0, which separates "accepted without
  // effect" from "refused".
  std::set<std::string> ignored;     // labels whose requests never show
  int notices_before_effect = 0;
  Lines requests;
  int ticks = 0;
  int awaited = 0;  // await_change calls
  // Lets a test prove that geometry was not queried, which the log and the requests cannot show.
  int frame_reads = 0;

  // Dropping the effects of the previous tick makes a scripted sunk window sink again. Without
  // this, a window put back once would read as healthy and no test could reach a second
  // consecutive failure.
  void begin_tick() override {
    ++ticks;
    on_top_.clear();
    pending_.clear();
  }
  std::optional<bool> topmost_bit(const shell::WindowInfo& w) override {
    if (on_top_.count(w.label)) return true;
    auto it = bit.find(w.label);
    return it == bit.end() ? std::nullopt : it->second;
  }
  // Indexing a label without a script inserts an empty list, which means nothing is stacked above
  // it.
  std::vector<StackWindow> windows_above(const shell::WindowInfo& w) override {
    if (on_top_.count(w.label)) return {};
    return above[w.label];
  }
  bool is_topmost(StackWindow x) override { return foreign.at(x).topmost; }
  bool is_visible(StackWindow x) override { return foreign.at(x).visible; }
  std::uint32_t pid(StackWindow x) override { return foreign.at(x).pid; }
  std::string title(StackWindow x) override { return foreign.at(x).title; }
  bool is_fullscreen(StackWindow x) override { return foreign.at(x).fullscreen; }
  std::optional<ScreenRect> frame(StackWindow x) override {
    ++frame_reads;
    auto it = frames.find(x);
    return it == frames.end() ? std::optional<ScreenRect>(kOneScreen) : it->second;
  }
  // The request is recorded before its result is known, so refused requests appear in `requests`
  // too. A removal has no effect on the fake's stacking, even when it succeeds.
  std::uint32_t set_topmost(const shell::WindowInfo& w, bool on) override {
    requests.push_back((on ? "TOPMOST " : "NOTOPMOST ") + w.label);
    return answer(w.label, on);
  }
  std::uint32_t keep_over(const shell::WindowInfo& w, StackWindow over) override {
    requests.push_back("KEEP_OVER " + w.label + " " + std::to_string(over));
    return answer(w.label, true);
  }
  // Returns at once instead of sleeping. False stands for the time running out, and comes when no
  // request is waiting to show. The expectation checks that the caller does not ask for a wait of
  // zero or negative length.
  bool await_change(std::chrono::milliseconds within) override {
    ++awaited;
    EXPECT_GT(within.count(), 0);
    if (pending_.empty()) return false;
    // With two notices configured, the first call leaves one and reports a change that did not
    // help. The second reaches zero and puts the window on top, so the caller has to look again
    // after each notice.
    if (--notices_left_ <= 0) {
      on_top_.insert(pending_.begin(), pending_.end());
      pending_.clear();
    }
    return true;
  }

 private:
  // Shared by both kinds of request. Takes the next scripted error, and lets the request show only
  // if it succeeded, is one that raises the window, and its label is not ignored.
  std::uint32_t answer(const std::string& label, bool takes_effect) {
    std::uint32_t e = 0;
    if (!errors.empty()) {
      e = errors.front();
      errors.pop_front();
    }
    if (e == 0 && takes_effect && !ignored.count(label)) {
      // With no notices configured the window is on top before the request returns, so the
      // watchdog's first look already finds it there.
      if (notices_before_effect == 0) {
        on_top_.insert(label);
      } else {
        pending_.insert(label);
        notices_left_ = notices_before_effect;
      }
    }
    return e;
  }
  std::set<std::string> on_top_, pending_;
  int notices_left_ = 0;
};

shell::WindowInfo window(std::string label) { return {std::move(label), kOurs, true, true}; }

// The watchdog refers to `model` and its callback captures this object, so `model` and `log` are
// declared first and destroyed last. A copied rig would still work on the original's model and
// log.
struct Rig {
  FakeStacking model;
  Lines log;
  TopmostWatchdog watchdog{model, [this](std::string_view l) { log.emplace_back(l); }};
  std::vector<shell::WindowInfo> windows;

  void tick(const Lines& exempt = {}) { watchdog.tick(exempt, windows); }
};

// Expected in place of a blocker when the window lacks its topmost bit but no visible ordinary
// window covers it.
const std::string kNoBit = "ventana sin bit (clásico Win10)";

// Forty sunk checks must produce five lines, at counts 1, 2, 3, 20 and 40, and the recovery adds a
// sixth. Requests are not throttled along with the log.
TEST(TopmostWatchdog, ThrottlesTheLogOfAWindowThatStaysSunkAndReportsItsRecovery) {
  Rig rig;
  rig.windows = {window("palette"), window("notepad")};
  rig.model.bit = {{"palette", false}, {"notepad", true}};

  rig.tick();
  EXPECT_EQ(rig.model.requests, Lines{"TOPMOST palette"});
  rig.tick();
  rig.tick();
  EXPECT_EQ(rig.model.requests, (Lines{"TOPMOST palette", "NOTOPMOST palette", "TOPMOST palette",
                                       "NOTOPMOST palette", "TOPMOST palette"}));
  // Starts at 4 because three ticks have already run, so `i` equals the failure count after its
  // tick.
  for (int i = 4; i <= 40; ++i) rig.tick();
  // The first check sends one request and the other 39 send two each: 1 + 78 = 79.
  EXPECT_EQ(rig.model.requests.size(), 1u + 39u * 2u) << "every sunk check re-asserts";
  EXPECT_EQ(rig.watchdog.fail_counts(), (std::map<std::string, std::uint32_t>{{"palette", 40}}));

  rig.model.bit["palette"] = true;
  rig.tick();
  // A second healthy tick shows that the recovery is reported once, since the first one removed
  // the counter.
  rig.tick();

  const std::string sunk = "palette: hundida (bit_topmost=false, tapada por [" + kNoBit + "]) → ";
  EXPECT_EQ(rig.log, (Lines{sunk + "TOPMOST → ok", sunk + "doble NOTOPMOST→TOPMOST → ok",
                            sunk + "doble NOTOPMOST→TOPMOST → ok",
                            sunk + "doble NOTOPMOST→TOPMOST → ok",  // 20
                            sunk + "doble NOTOPMOST→TOPMOST → ok",  // 40
                            "palette: recuperada tras 40 intento(s)"}));
  EXPECT_TRUE(rig.watchdog.fail_counts().empty());
}

// Even a single failure earns a recovery line, so the log holds exactly the sunk line and its end.
TEST(TopmostWatchdog, ASingleSinkRecoversAfterOneAttempt) {
  Rig rig;
  rig.windows = {window("main")};
  rig.model.bit = {{"main", false}};
  rig.tick();
  rig.model.bit["main"] = true;
  rig.tick();
  EXPECT_EQ(rig.log.back(), "main: recuperada tras 1 intento(s)");
  EXPECT_EQ(rig.log.size(), 2u);
}

// Our window under a stack of windows, nearest first: ids 1.. in the order given.
struct BlockerCase {
  const char* name;
  bool bit;
  std::vector<FakeStacking::Foreign> above;
  std::string expected;
};

// Hidden and topmost windows are passed over even when they stand nearer than the blocker, and the
// search stops at the first match, so "Other" is not named. The long title checks that the cut is
// applied before the line is built: 130 characters go in, 127 come out.
TEST(TopmostWatchdog, NamesTheFirstVisibleOrdinaryWindowAbove) {
  const FakeStacking::Foreign hidden{false, false, 11, "hidden"};
  const FakeStacking::Foreign panel{true, true, 12, "panel"};
  const FakeStacking::Foreign blocker{false, true, 4242, "Blocker"};
  const FakeStacking::Foreign other{false, true, 13, "Other"};
  const std::string pre = "main: hundida (bit_topmost=";
  const BlockerCase cases[] = {
      {"covered though topmost", true, {hidden, panel, blocker, other},
       pre + "true, tapada por [pid 4242 «Blocker»]) → TOPMOST → ok"},
      {"covered and without the bit", false, {blocker},
       pre + "false, tapada por [pid 4242 «Blocker»]) → TOPMOST → ok"},
      {"only hidden and topmost windows above", false, {hidden, panel},
       pre + "false, tapada por [" + kNoBit + "]) → TOPMOST → ok"},
      {"untitled blocker", true, {{false, true, 7, ""}},
       pre + "true, tapada por [pid 7 «»]) → TOPMOST → ok"},
      {"long title is cut", true, {{false, true, 8, std::string(130, 'x')}},
       pre + "true, tapada por [pid 8 «" + std::string(127, 'x') + "»]) → TOPMOST → ok"},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.windows = {window("main")};
    rig.model.bit = {{"main", c.bit}};
    for (std::size_t i = 0; i < c.above.size(); ++i) {
      // Ids are the index plus one, and pushing them in order keeps the list nearest first, as
      // `windows_above` promises.
      rig.model.foreign[i + 1] = c.above[i];
      rig.model.above["main"].push_back(i + 1);
    }
    rig.tick();
    EXPECT_EQ(rig.log, Lines{c.expected}) << c.name;
  }

  Rig healthy;
  healthy.windows = {window("main")};
  healthy.model.bit = {{"main", true}};
  healthy.model.foreign = {{1, hidden}, {2, panel}};
  healthy.model.above["main"] = {1, 2};
  healthy.tick();
  EXPECT_TRUE(healthy.log.empty());
  EXPECT_TRUE(healthy.model.requests.empty()) << "a healthy window is left alone";
  // Holds only while visibility and the topmost flag are tested before any frame, our own
  // included, is asked for.
  EXPECT_EQ(healthy.model.frame_reads, 0) << "no frame is read where nothing could cover ours";
}

// Two ticks are needed because the second consecutive failure is where an ordinary blocker would
// switch to the remove-then-add pair. Under a fullscreen window both checks must send the same
// requests and log the same line. Without the bit, the topmost request goes out before the
// keep-over one.
TEST(TopmostWatchdog, AWindowUnderAFullscreenWindowIsKeptOverItInsteadOfAskedAgain) {
  const FakeStacking::Foreign canvas{false, true, 4242, "Canvas", true};
  const std::string pre = "main: hundida (bit_topmost=";
  const std::string over = "tapada por [pid 4242 «Canvas»]) → TRANSIENT_FOR (pantalla completa) → ";
  struct Case {
    bool bit;
    Lines requests;  // at the first and the second consecutive check
    std::string line;
  };
  const Case cases[] = {
      {true, {"KEEP_OVER main 1", "KEEP_OVER main 1"}, pre + "true, " + over + "ok"},
      {false, {"TOPMOST main", "KEEP_OVER main 1", "TOPMOST main", "KEEP_OVER main 1"},
       pre + "false, " + over + "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bit);
    Rig rig;
    rig.windows = {window("main")};
    rig.model.bit = {{"main", c.bit}};
    rig.model.foreign[1] = canvas;
    rig.model.above["main"] = {1};
    rig.tick();
    rig.tick();
    EXPECT_EQ(rig.model.requests, c.requests) << "never the remove-then-add pair";
    EXPECT_EQ(rig.log, (Lines{c.line, c.line}));
  }
}

// The dock covers columns 300 to 699 and rows 200 to 279. A rectangle at -50,-50 sized 351x251
// ends at pixel 300,200 and just meets it; one pixel less each way ends at 299,199 and misses.
// Zero or negative sizes count as empty.
TEST(ScreenRects, OverlapWhenTheyShareAPixel) {
  const ScreenRect dock{300, 200, 400, 80};
  const struct {
    ScreenRect other;
    bool overlaps;
  } cases[] = {
      {kOneScreen, true},
      {kOtherScreen, false},
      {{699, 279, 10, 10}, true},   // the dock's last pixel
      {{700, 200, 10, 80}, false},  // touches its right edge
      {{300, 280, 400, 10}, false}, // touches its bottom edge
      {{-50, -50, 351, 251}, true}, // from off the screen's corner into its first pixel
      {{-50, -50, 350, 250}, false},
      {{400, 220, 10, 10}, true},   // inside it
      {{300, 200, 0, 80}, false},   // empty
      {{300, 200, 400, -1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.other.x << "," << c.other.y << " " << c.other.width
                                      << "x" << c.other.height);
    EXPECT_EQ(overlaps(dock, c.other), c.overlaps);
    // Asked both ways round, since the answer must not depend on which rectangle comes first.
    EXPECT_EQ(overlaps(c.other, dock), c.overlaps);
  }
}

// The two kinds of unreadable frame are treated in opposite ways. A window above without a frame
// is taken as gone and does not count, while our own missing frame makes the stacking order decide
// alone, so even a window on the other screen becomes a blocker.
TEST(TopmostWatchdog, AWindowAboveThatCoversNothingOfOursIsPassedOver) {
  const FakeStacking::Foreign canvas{false, true, 4242, "Canvas", true};
  const FakeStacking::Foreign editor{false, true, 77, "Editor"};
  const std::string pre = "main: hundida (bit_topmost=";
  struct Case {
    const char* name;
    bool bit;
    std::vector<FakeStacking::Foreign> above;
    // Must be as long as `above`, because the loop below indexes both with the same counter.
    std::vector<std::optional<ScreenRect>> frames;  // of the windows above, in order
    std::optional<ScreenRect> ours;
    Lines requests;
    Lines log;
  };
  const Case cases[] = {
      {"a fullscreen window on the other monitor", true, {canvas}, {kOtherScreen}, kOneScreen,
       {}, {}},
      {"the same without our bit", false, {canvas}, {kOtherScreen}, kOneScreen,
       {"TOPMOST main"}, {pre + "false, tapada por [" + kNoBit + "]) → TOPMOST → ok"}},
      {"an ordinary window beyond it covers ours", true, {canvas, editor},
       {kOtherScreen, kOneScreen}, kOneScreen, {"TOPMOST main"},
       {pre + "true, tapada por [pid 77 «Editor»]) → TOPMOST → ok"}},
      {"a window above whose frame is gone", true, {canvas}, {std::nullopt}, kOneScreen, {}, {}},
      {"our frame unread: the stacking order alone", true, {canvas}, {kOtherScreen},
       std::nullopt, {"KEEP_OVER main 1"},
       {pre + "true, tapada por [pid 4242 «Canvas»]) → TRANSIENT_FOR (pantalla completa) → ok"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.windows = {window("main")};
    rig.model.bit = {{"main", c.bit}};
    // Stored even when it is nullopt, because leaving the entry out would give our window the
    // default frame.
    rig.model.frames[kOurs] = c.ours;
    for (std::size_t i = 0; i < c.above.size(); ++i) {
      rig.model.foreign[i + 1] = c.above[i];
      rig.model.frames[i + 1] = c.frames[i];
      rig.model.above["main"].push_back(i + 1);
    }
    rig.tick();
    EXPECT_EQ(rig.model.requests, c.requests);
    EXPECT_EQ(rig.log, c.log);
  }
}

// The outcome in the log must come from looking at the window again, not from the request's return
// value: the ignored requests all return 0 and are still logged as sunk, with the bit and blocker
// seen afterwards.
TEST(TopmostWatchdog, SaysOkOnlyOnceTheWindowShowsOnTopAndOtherwiseWhatItSaw) {
  const FakeStacking::Foreign blocker{false, true, 7, "Blocker"};
  struct Case {
    const char* name;
    bool bit;
    bool ignored;
    int notices;  // change notices before the request shows
    std::string result;
  };
  const Case cases[] = {
      {"at once", true, false, 0, "ok"},
      {"after two notices", true, false, 2, "ok"},
      {"ignored, still covered", true, true, 0,
       "sigue hundida (bit_topmost=true, tapada por [pid 7 «Blocker»])"},
      {"ignored, still without the bit", false, true, 0,
       "sigue hundida (bit_topmost=false, tapada por [pid 7 «Blocker»])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.windows = {window("main")};
    rig.model.bit = {{"main", c.bit}};
    rig.model.foreign[1] = blocker;
    rig.model.above["main"] = {1};
    if (c.ignored) rig.model.ignored = {"main"};
    rig.model.notices_before_effect = c.notices;
    rig.tick();
    EXPECT_EQ(rig.log, Lines{std::string("main: hundida (bit_topmost=") + (c.bit ? "true" : "false") +
                             ", tapada por [pid 7 «Blocker»]) → TOPMOST → " + c.result});
    // A request that shows at once costs no wait, two notices cost two, and an ignored one costs a
    // single wait that reports no change and ends the check.
    EXPECT_EQ(rig.model.awaited, c.notices + (c.ignored ? 1 : 0))
        << "waits for the window system only while the window is not back on top";
  }
}

// A refused request still counts as a failed check, so the next tick moves on to the pair. When
// the removal itself is refused the add is not sent, and the logged error is that of the last
// request made.
TEST(TopmostWatchdog, AFailedRequestIsLoggedWithItsErrorAndRetriedTheTwoCallWay) {
  Rig rig;
  rig.windows = {window("orlet")};
  rig.model.bit = {{"orlet", false}};
  const std::string sunk = "orlet: hundida (bit_topmost=false, tapada por [" + kNoBit + "]) → ";

  rig.model.errors = {3};  // the first TOPMOST
  rig.tick();
  rig.model.errors = {5};  // the NOTOPMOST of the second check: no TOPMOST after it
  rig.tick();
  rig.model.errors = {0, 9};  // NOTOPMOST passes, TOPMOST fails
  rig.tick();

  EXPECT_EQ(rig.log, (Lines{sunk + "TOPMOST → SetWindowPos ERR 3",
                            sunk + "doble NOTOPMOST→TOPMOST → SetWindowPos ERR 5",
                            sunk + "doble NOTOPMOST→TOPMOST → SetWindowPos ERR 9"}));
  // One request from the first check, one from the second, which stopped after its removal, and
  // two from the third.
  EXPECT_EQ(rig.model.requests, (Lines{"TOPMOST orlet", "NOTOPMOST orlet", "NOTOPMOST orlet",
                                       "TOPMOST orlet"}));
  EXPECT_EQ(rig.watchdog.fail_counts().at("orlet"), 3u);
}

// Being exempt freezes a counter instead of clearing it. The palette sinks once, sits out two
// ticks, and its next check counts as the second consecutive one, so it gets the pair and not a
// single request.
TEST(TopmostWatchdog, LeavesExemptAndUnreadableWindowsAloneWithTheirCounters) {
  auto app = std::make_shared<shell::testing::FakeApp>();
  app->add_window("palette");
  Rig rig;
  rig.windows = {window("palette"), window("closing")};
  rig.model.bit = {{"palette", false}};  // "closing" has no readable state
  rig.tick();
  rig.log.clear();
  rig.model.requests.clear();

  {
    auto first = suspend_topmost(app, "palette");
    auto second = suspend_topmost(app, "palette");
    rig.tick(topmost_exempt_labels());
    // Two suspensions of the same label overlap here, so ending one must not lift the exemption
    // held by the other.
    first.end();
    rig.tick(topmost_exempt_labels());
    EXPECT_TRUE(rig.model.requests.empty()) << "exempt while either guard lives";
  }
  EXPECT_EQ(rig.watchdog.fail_counts().at("palette"), 1u);
  EXPECT_TRUE(rig.log.empty());

  rig.tick(topmost_exempt_labels());
  EXPECT_EQ(rig.model.requests, (Lines{"NOTOPMOST palette", "TOPMOST palette"}));
  // A window that cannot be examined is neither sunk nor healthy, so it gets no counter.
  EXPECT_EQ(rig.watchdog.fail_counts().count("closing"), 0u);
  // One tick before the suspensions, two during and one after: an exempt window does not stop the
  // model's `begin_tick`.
  EXPECT_EQ(rig.model.ticks, 4);
}

// Length is counted in UTF-16 units, not bytes or characters. 125 letters plus the two-unit face
// make exactly 127, so only the "b" is dropped; with 126 letters just half of the face fits and
// becomes U+FFFD. Malformed input gives one U+FFFD per byte in these cases: three for the encoded
// surrogate, two for the truncated sequence.
TEST(BlockerTitle, IsCutToItsFirst127Utf16Units) {
  const std::string e_acute = "é";        // 2 bytes, 1 unit
  const std::string kana = "ウ";          // 3 bytes, 1 unit
  const std::string face = "\xF0\x9F\x98\x80";  // U+1F600: 4 bytes, 2 units
  const std::string fffd = "\xEF\xBF\xBD";
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"Blocker", "Blocker"},
      {times(e_acute, 127), times(e_acute, 127)},
      {times(kana, 130), times(kana, 127)},
      {times("a", 125) + face + "b", times("a", 125) + face},
      {times("a", 126) + face, times("a", 126) + fffd},  // the pair is split by the cut
      {"a\xFF" "b", "a" + fffd + "b"},
      {"\xED\xA0\x80", times(fffd, 3)},  // an encoded surrogate is not UTF-8
      {"\xE3\x82", times(fffd, 2)},      // truncated sequence
  };
  for (const auto& c : cases) EXPECT_EQ(cut_title(c.in), c.out) << c.in;
}

// Without zero padding, 7 ms would print as ".7" and read as 700 ms. Times before the epoch are
// clamped to zero, so no negative number reaches the stamp.
TEST(WatchdogLog, StampsLinesWithSecondsAndZeroPaddedMillis) {
  using std::chrono::milliseconds;
  using std::chrono::system_clock;
  const struct {
    long long ms;
    const char* stamp;
  } cases[] = {
      {1'700'000'000'007, "[1700000000.007] "},
      {1'700'000'000'070, "[1700000000.070] "},
      {1'999, "[1.999] "},
      {0, "[0.000] "},
      {-1, "[0.000] "},
      {-86'400'000, "[0.000] "},  // a clock before 1970
  };
  for (const auto& c : cases) {
    EXPECT_EQ(log_timestamp(system_clock::time_point(milliseconds(c.ms))), c.stamp) << c.ms;
  }
  // 1,999,999 microseconds is 1999.999 ms; rounding to nearest would give 2.000 and stamp the line
  // with a second that had not begun.
  EXPECT_EQ(log_timestamp(system_clock::time_point(std::chrono::microseconds(1'999'999))),
            "[1.999] ")
      << "millis are rounded down";
  EXPECT_EQ(watchdog_start_line(4321),
            "=== watchdog v2 iniciado (pid 4321, 500ms, detección por z-order real) ===");
}

class WatchdogLogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running at the same time out of each other's files.
    // Clearing the folder first removes what an interrupted run with the same id may have left.
    root_ = std::filesystem::temp_directory_path() /
            ("mirvane-topmost-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    // The folder is registered but not created, so the first append has to make both missing
    // levels itself.
    app_.set_folder(shell::Folder::AppData, root_ / "data" / "com.mirvane.app");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path file() const { return root_ / "data" / "com.mirvane.app" / kTopmostLogName; }
  // A missing file reads as an empty string, so a lost line shows up as a mismatch in the
  // comparison.
  std::string contents() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void fill(std::uintmax_t bytes) {
    std::filesystem::create_directories(file().parent_path());
    // Replaces any earlier contents. The temporary stream closes at the end of the statement, so
    // the full size is on disk before the next append looks at it.
    std::ofstream(file(), std::ios::binary) << std::string(bytes, 'x');
  }

  std::filesystem::path root_;
  shell::testing::FakeApp app_;
  const std::chrono::system_clock::time_point at_{std::chrono::milliseconds(1'234'567)};
};

TEST_F(WatchdogLogFile, AppendsLinesAndCreatesTheFolder) {
  append_watchdog_log(app_, "uno", at_);
  append_watchdog_log(app_, "dos", at_);
  EXPECT_EQ(contents(), "[1234.567] uno\n[1234.567] dos\n");
}

// The limit is strict: a log of exactly 262,144 bytes is kept and grows past it by one line, and
// the append after that would start over.
TEST_F(WatchdogLogFile, StartsOverOnlyOnceItHasGrownPastTheLimit) {
  fill(kTopmostLogLimit);
  append_watchdog_log(app_, "kept", at_);
  // The 16 bytes are the 11 of the stamp with its space, 4 for "kept" and 1 for the newline.
  EXPECT_EQ(std::filesystem::file_size(file()), kTopmostLogLimit + 16);

  fill(kTopmostLogLimit + 1);
  append_watchdog_log(app_, "fresh", at_);
  EXPECT_EQ(contents(), "[1234.567] fresh\n");
}

TEST_F(WatchdogLogFile, ALineThatCannotBeWrittenIsLost) {
  // Has no application-data folder registered, so there is no path to write to and the call must
  // simply return.
  shell::testing::FakeApp no_folders;
  append_watchdog_log(no_folders, "lost", at_);
  // The log's path taken by a folder: the open fails, the caller goes on.
  std::filesystem::create_directories(file());
  append_watchdog_log(app_, "lost too", at_);
  // `std::filesystem::remove` also deletes empty folders, so this checks that the append did not
  // clear the path to make room for its file.
  EXPECT_TRUE(std::filesystem::is_directory(file()));
}

}  // namespace
}  // namespace mirvane::desktop
