/*
 * Runs LupaShared's real session code on real threads, with the windowing replaced by fakes that a
 * test steers through one mutex and condition variable. A session's backend takes the next slot
 * number when its thread constructs it, records in the slot what the session gave it, and then
 * blocks until the test queues an act or a close is requested. The tests therefore wait for a slot
 * flag or an event before the next step; without that wait, slot numbers and event order would
 * depend on thread scheduling. What the sessions send is collected by FakeApp and compared as a
 * whole list, so an extra event fails a test as surely as a lost one. The last tests call the
 * session's decision functions directly, without threads.
 */
#include "desktop/lupa/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/testing/fake_app.h"

namespace mirvane::desktop::lupa {
namespace {

using shell::testing::FakeApp;
using shell::testing::SentEvent;
using namespace std::chrono_literals;

// The payload is compared as exact text, so a change in spacing or key name in the reply breaks
// these expectations.
const SentEvent kOn(const std::string& label) { return {label, "lupa-state", "{\"on\":true}"}; }
const SentEvent kOff(const std::string& label) { return {label, "lupa-state", "{\"on\":false}"}; }

// What each fake session may be told to do while it runs.
enum class Act { None, Escape, Pick };

// Drives fake sessions: each backend takes a numbered slot; a test can hold a session's window
// creation, make its windows fail, or make it end by itself.
class Stage {
 public:
  // Guarded by Stage::mu. With the defaults a session opens its windows at once and then waits in
  // run(), so a test sets only the flags where it departs from that.
  struct Slot {
    bool hold_open = false;    // open() waits until released
    bool fail_open = false;    // open() makes no overlay
    bool released = false;
    bool opened = false;       // windows are up
    bool close_requested = false;
    bool closed_before_run = false;
    bool ended = false;
    // Taken from the front, one at a time, by run(). The colour matters only for Pick, where none
    // stands for a pixel that could not be read.
    std::deque<std::pair<Act, std::optional<std::uint32_t>>> acts;
    // Also serves as the sign that open() was entered: the fixture's clock gives 1000, so a
    // recorded deadline cannot be 0.
    std::uint64_t deadline_ms = 0;
    std::uint64_t caller_window = 0;  // the window the session's hole follows
  };

  // A copy of a slot, taken under the lock, for checks from the test's thread.
  Slot get(std::size_t i) {
    // std::mutex is not recursive, so get() and count() must not be called from inside with() or a
    // wait() predicate; those use slot() directly.
    std::lock_guard lock(mu);
    return slot(i);
  }
  std::size_t count() {
    std::lock_guard lock(mu);
    // Counts backends constructed, not slots: a test may create a slot early to set its flags, and
    // that must not shift the numbering.
    return next;
  }

  // The caller must hold mu. Growing on demand lets a test prepare a slot before its session
  // exists. The deque keeps references to its elements valid when it grows at the end, which
  // open() and run() rely on while they wait with a Slot& in hand.
  Slot& slot(std::size_t i) {
    while (slots_.size() <= i) slots_.emplace_back();
    return slots_[i];
  }

  template <typename F>
  void with(F f) {
    {
      std::lock_guard lock(mu);
      f();
    }
    // All waiters are woken because the sessions and the test share this one condition variable
    // with different predicates; waking a single one could pick a thread whose predicate is still
    // false.
    cv.notify_all();
  }

  // Waits for `pred` under the lock; false when the deadline passes.
  template <typename P>
  bool wait(P pred, std::chrono::milliseconds deadline = 5s) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, deadline, pred);
  }

  std::mutex mu;
  std::condition_variable cv;
  std::deque<Slot> slots_;
  std::size_t next = 0;
};

class FakeOverlay : public LupaOverlay {
 public:
  FakeOverlay(Stage& stage, std::size_t index) : stage_(stage), index_(index) {}
  // LupaShared calls this while holding its overlay lock, so the order is overlay lock first, then
  // Stage::mu. Fake code must not call lupa_start or lupa_stop with Stage::mu held, or the two
  // orders could deadlock.
  void request_close() override {
    stage_.with([&] { stage_.slot(index_).close_requested = true; });
  }

 private:
  Stage& stage_;
  std::size_t index_;
};

class FakeBackend : public LupaBackend {
 public:
  explicit FakeBackend(Stage& stage) : stage_(stage) {
    std::lock_guard lock(stage_.mu);
    // The index follows the order in which session threads get here, not the order of the starts.
    // A test with two sessions waits for a sign of the first before it starts the second.
    index_ = stage_.next++;
    stage_.slot(index_);
  }
  std::shared_ptr<LupaOverlay> open(LupaSession& session) override {
    std::unique_lock lock(stage_.mu);
    Stage::Slot& s = stage_.slot(index_);
    // Recorded and announced before the hold below, so a test can tell that a held session has
    // reached open() and has read its request.
    s.deadline_ms = session.lupa_deadline_ms;
    s.caller_window = session.lupa_caller_window;
    stage_.cv.notify_all();
    stage_.cv.wait(lock, [&] { return !s.hold_open || s.released; });
    if (s.fail_open) return nullptr;
    // Set before LupaShared has stored the returned overlay. A test that needs the overlay to be
    // reachable waits for the "on" event instead, which is sent after the storing.
    s.opened = true;
    stage_.cv.notify_all();
    return std::make_shared<FakeOverlay>(stage_, index_);
  }
  void run(LupaSession& session) override {
    std::unique_lock lock(stage_.mu);
    Stage::Slot& s = stage_.slot(index_);
    for (;;) {
      stage_.cv.wait(lock, [&] { return s.close_requested || !s.acts.empty(); });
      // Checked before the queue, so a close request wins over acts still waiting in it.
      if (s.close_requested) break;
      auto [act, colour] = s.acts.front();
      s.acts.pop_front();
      if (act == Act::Escape) break;
      // The pick sends its event through the application handle; the lock is released so that
      // neither the test nor another session is held up meanwhile.
      lock.unlock();
      const bool close = lupa_pick_color(session, colour, 5000);
      lock.lock();
      if (close) break;
    }
    end();
  }
  // Reached only when the session was superseded or stopped before run(), which lets tests tell
  // that path from a close request during run().
  void close() override {
    std::lock_guard lock(stage_.mu);
    stage_.slot(index_).closed_before_run = true;
  }
  // The backend is a local of the session's thread body and is destroyed when that body returns,
  // after the last event was sent. Waiting for `ended` therefore also means that no further event
  // of this session will come.
  ~FakeBackend() override {
    std::lock_guard lock(stage_.mu);
    stage_.slot(index_).ended = true;
    stage_.cv.notify_all();
  }

 private:
  void end() { stage_.cv.notify_all(); }
  Stage& stage_;
  std::size_t index_ = 0;
};

// Threads started for sessions, joined when the fixture ends.
class Threads {
 public:
  // Joins without the lock, so no launch may still be under way. A session that has not been told
  // to end would block here for good, which is why TearDown releases them first.
  ~Threads() {
    for (auto& t : threads_) t.join();
  }
  Result<void> launch(std::function<void()> body) {
    std::lock_guard lock(mu_);
    threads_.emplace_back(std::move(body));
    return {};
  }

 private:
  std::mutex mu_;
  std::vector<std::thread> threads_;
};

struct Sessions : ::testing::Test {
  std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
  Stage stage;
  // The lambda names `threads`, which is constructed after `shared`; that works because the
  // launcher is called only by a start, when the whole fixture exists.
  LupaShared shared{[this](std::function<void()> body) { return threads.launch(std::move(body)); },
                    [this] { return std::make_unique<FakeBackend>(stage); },
                    [] { return std::uint64_t{1000}; }};
  Threads threads;  // declared last: joined before anything the sessions use goes

  void TearDown() override {
    // Let every session end so its thread can be joined.
    shared.lupa_stop();
    // The stop above reaches only the newest session, so the flags are set in every existing slot,
    // held or superseded ones included. A session whose slot does not exist yet needs no flag: it
    // finds the generation moved on and closes without running.
    stage.with([&] {
      for (auto& s : stage.slots_) {
        s.released = true;
        s.close_requested = true;
      }
    });
  }
  bool opened(std::size_t i) { return stage.wait([&] { return stage.slot(i).opened; }); }
  bool ended(std::size_t i) { return stage.wait([&] { return stage.slot(i).ended; }); }
  void act(std::size_t i, Act a, std::optional<std::uint32_t> colour = std::nullopt) {
    stage.with([&] { stage.slot(i).acts.emplace_back(a, colour); });
  }
};

// The clock's 1000 plus the ten-minute lifetime of 600000 gives the deadline. The generation stays
// at 1 because a session that ends by itself does not advance it.
TEST_F(Sessions, EndingByItselfTellsTheTargetOnThenOff) {
  ASSERT_TRUE(shared.lupa_start(app, 100, 50, 300, 200, false, "palette").ok());
  ASSERT_TRUE(app->wait_for_count(1));
  act(0, Act::Escape);
  ASSERT_TRUE(ended(0));
  ASSERT_TRUE(app->wait_for_count(2));
  EXPECT_EQ(app->events(), (std::vector<SentEvent>{kOn("palette"), kOff("palette")}));
  EXPECT_EQ(stage.get(0).deadline_ms, 1000u + 600000u);
  EXPECT_EQ(shared.generation(), 1u);
}

TEST_F(Sessions, NoOrEmptyTargetGoesToTheCollector) {
  for (std::optional<std::string> target : {std::optional<std::string>(), std::optional<std::string>("")}) {
    // The previous round's session has ended, so the count is the index the next backend will
    // take.
    const std::size_t i = stage.count();
    const std::size_t before = app->events().size();
    ASSERT_TRUE(shared.lupa_start(app, 0, 0, 0, 0, true, target).ok());
    ASSERT_TRUE(app->wait_for_count(before + 1));
    act(i, Act::Escape);
    ASSERT_TRUE(ended(i));
    ASSERT_TRUE(app->wait_for_count(before + 2));
    EXPECT_EQ(app->events().back(), kOff("recolector"));
    EXPECT_EQ(app->events()[before], kOn("recolector"));
  }
}

TEST_F(Sessions, SecondStartReplacesTheFirstWhichStaysQuiet) {
  ASSERT_TRUE(shared.lupa_start(app, 0, 0, 10, 10, false, "palette").ok());
  ASSERT_TRUE(app->wait_for_count(1));
  ASSERT_TRUE(shared.lupa_start(app, 0, 0, 10, 10, false, "notepad").ok());
  ASSERT_TRUE(ended(0));
  EXPECT_TRUE(stage.get(0).close_requested);
  ASSERT_TRUE(app->wait_for_count(2));
  // The first start makes the counter 1. The second finds an open overlay and advances to 2 to
  // retire it, then takes 3 as its own number, so the first session sees 3 instead of 1 and sends
  // no "off".
  EXPECT_EQ(shared.generation(), 3u);

  // Stopping the second: closed without an event; a further stop finds nothing.
  shared.lupa_stop();
  ASSERT_TRUE(ended(1));
  EXPECT_EQ(shared.generation(), 4u);
  shared.lupa_stop();
  EXPECT_EQ(shared.generation(), 4u);
  EXPECT_EQ(app->events(), (std::vector<SentEvent>{kOn("palette"), kOn("notepad")}));
}

TEST_F(Sessions, StopWithoutSessionChangesNothing) {
  shared.lupa_stop();
  EXPECT_EQ(shared.generation(), 0u);
  EXPECT_TRUE(app->events().empty());
}

TEST_F(Sessions, PicksSendCapturesAndOneShotThenCloses) {
  // Continuous: every pick is sent, nothing closes; a pick without a colour sends nothing.
  ASSERT_TRUE(shared.lupa_start(app, 0, 0, 0, 0, false, "palette").ok());
  ASSERT_TRUE(app->wait_for_count(1));
  act(0, Act::Pick, 0x0AABFF);
  act(0, Act::Pick, std::nullopt);
  act(0, Act::Pick, 0xFF8000);
  // Three events are the "on" and two captures. Acts run in order, so the arrival of the second
  // capture proves that the colourless pick before it was handled and sent nothing.
  ASSERT_TRUE(app->wait_for_count(3));
  EXPECT_FALSE(stage.get(0).ended);

  // One-shot: the capture, then the end, in that order.
  ASSERT_TRUE(shared.lupa_start(app, 0, 0, 0, 0, true, "recolector").ok());
  ASSERT_TRUE(app->wait_for_count(4));
  act(1, Act::Pick, 0x0AABFF);
  ASSERT_TRUE(ended(1));
  ASSERT_TRUE(app->wait_for_count(6));
  EXPECT_EQ(app->events(),
            (std::vector<SentEvent>{
                kOn("palette"),
                {"palette", "lupa-capture", "{\"hex\":\"#0AABFF\"}"},
                {"palette", "lupa-capture", "{\"hex\":\"#FF8000\"}"},
                kOn("recolector"),
                {"recolector", "lupa-capture", "{\"hex\":\"#0AABFF\"}"},
                kOff("recolector"),
            }));
}

// The session has neither an application handle nor shared values, so the pick only sets the
// flash. It lasts 180 ms with an exclusive end: 1000 + 180 = 1180 is already outside.
TEST(LupaPick, StartsTheFlashOnlyWhenAColourWasRead) {
  LupaSession session;
  EXPECT_FALSE(lupa_pick_color(session, std::nullopt, 1000));
  EXPECT_FALSE(session.flashing(1000));
  EXPECT_FALSE(lupa_pick_color(session, 0x123456, 1000));
  EXPECT_TRUE(session.flashing(1179));
  EXPECT_FALSE(session.flashing(1180));
}

TEST_F(Sessions, SupersededBeforeItsWindowsAreUpClosesAtOnceWithoutAWord) {
  stage.with([&] { stage.slot(0).hold_open = true; });
  ASSERT_TRUE(shared.lupa_start(app, 0, 0, 0, 0, false, "palette").ok());
  ASSERT_TRUE(stage.wait([&] { return stage.slot(0).deadline_ms != 0; }));
  // The first session has no overlay to be asked to close yet.
  ASSERT_TRUE(shared.lupa_start(app, 0, 0, 0, 0, false, "notepad").ok());
  ASSERT_TRUE(app->wait_for_count(1));
  stage.with([&] { stage.slot(0).released = true; });
  ASSERT_TRUE(ended(0));
  EXPECT_TRUE(stage.get(0).closed_before_run);
  EXPECT_EQ(app->events(), (std::vector<SentEvent>{kOn("notepad")}));
  // Only 2, not 3 as with an open overlay: the second start found none stored, so it advanced the
  // counter once.
  EXPECT_EQ(shared.generation(), 2u);
}

// The stop finds no overlay but does find the starting generation, so it advances 1 to 2 and
// clears that mark. The released session then no longer matches the counter, and the later stop
// has nothing left to act on.
TEST_F(Sessions, StopBeforeTheWindowsAreUpStillEndsTheSession) {
  stage.with([&] { stage.slot(0).hold_open = true; });
  ASSERT_TRUE(shared.lupa_start(app, 0, 0, 0, 0, false, "palette").ok());
  ASSERT_TRUE(stage.wait([&] { return stage.slot(0).deadline_ms != 0; }));
  shared.lupa_stop();
  EXPECT_EQ(shared.generation(), 2u);
  stage.with([&] { stage.slot(0).released = true; });
  ASSERT_TRUE(ended(0));
  EXPECT_TRUE(stage.get(0).closed_before_run);
  EXPECT_TRUE(app->events().empty());
  shared.lupa_stop();
  EXPECT_EQ(shared.generation(), 2u);
}

TEST_F(Sessions, WindowsThatCannotBeMadeEndTheThread) {
  stage.with([&] { stage.slot(0).fail_open = true; });
  ASSERT_TRUE(shared.lupa_start(app, 0, 0, 0, 0, false, "palette").ok());
  ASSERT_TRUE(ended(0));
  ASSERT_TRUE(app->wait_for_count(1));
  // An "off" without an "on": the session is still the current one, so its target must learn that
  // it ended, though it never got as far as announcing itself.
  EXPECT_EQ(app->events(), (std::vector<SentEvent>{kOff("palette")}));
  shared.lupa_stop();
  EXPECT_EQ(shared.generation(), 1u);
}

TEST(LupaStart, ThreadThatCannotStartAnswersTheSystemText) {
  auto app = std::make_shared<FakeApp>();
  // The failing launcher drops the body, so the null backend factory is not reached. The label and
  // generation 1 remain from the failed start, but its starting mark is cleared; otherwise the
  // stop below would advance the counter to 2.
  LupaShared shared([](std::function<void()>) -> Result<void> {
                      return make_error("Resource temporarily unavailable");
                    },
                    nullptr, [] { return std::uint64_t{0}; });
  const Result<void> r = shared.lupa_start(app, 0, 0, 0, 0, false, "palette");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "lupa: no se pudo crear el hilo: Resource temporarily unavailable");
  EXPECT_EQ(shared.lupa_target_label(), "palette");
  EXPECT_EQ(shared.generation(), 1u);
  shared.lupa_stop();
  EXPECT_EQ(shared.generation(), 1u);
  EXPECT_TRUE(app->events().empty());
}

TEST_F(Sessions, TheHoleFollowsTheWindowOfTheLabelTheCallerNamedAsItsOwn) {
  app->add_window("palette");
  app->add_window("notepad");  // never realized: no X window to follow
  app->set_native_id("palette", 0x1a00007);
  struct Case {
    const char* what;
    std::int32_t w, h;
    std::optional<std::string> target;
    std::uint64_t followed;
  };
  const Case cases[] = {
      {"its own window", 300, 200, "palette", 0x1a00007},
      {"nothing left out", 0, 0, "palette", 0},
      {"no label named", 300, 200, std::nullopt, 0},
      {"a label without a window", 300, 200, "orlet", 0},
      {"a window not realized", 300, 200, "notepad", 0},
  };
  // Each round's start replaces the session left running by the round before. The window id is
  // recorded before `opened` is set, so it can be read right after the wait. With w and h 0 the
  // exclusion is (100, 50, 100, 50), which is empty and turns following off even though the label
  // has a window.
  for (const Case& c : cases) {
    const std::size_t i = stage.count();
    ASSERT_TRUE(shared.lupa_start(app, 100, 50, c.w, c.h, false, c.target).ok());
    ASSERT_TRUE(opened(i));
    EXPECT_EQ(stage.get(i).caller_window, c.followed) << c.what;
  }
}

TEST(LupaFollow, TheExclusionBecomesTheWindowAsSeenAndPressesThereAreItsOwn) {
  LupaSession session;
  session.lupa_exclusion_rect = {100, 50, 400, 250};
  session.lupa_caller_window = 0x1a00007;
  struct Step {
    const char* what;
    std::optional<Rect> seen;
    bool changed;
    Rect exclusion;
  };
  // The steps build on each other: `changed` is judged against the exclusion the previous step
  // left. The empty frame has no width (5 to 5) and is reduced to the default rectangle, which
  // equals the hidden state before it, so nothing changed.
  const Step steps[] = {
      {"as it was", Rect{100, 50, 400, 250}, false, {100, 50, 400, 250}},
      {"grown a row", Rect{100, 50, 400, 300}, true, {100, 50, 400, 300}},
      {"moved by its handle", Rect{700, 20, 1000, 270}, true, {700, 20, 1000, 270}},
      {"hidden", std::nullopt, true, {}},
      {"hidden still", std::nullopt, false, {}},
      {"an empty frame", Rect{5, 5, 5, 90}, false, {}},
      {"shown again", Rect{100, 50, 400, 250}, true, {100, 50, 400, 250}},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(lupa_follow_caller(session, s.seen), s.changed) << s.what;
    EXPECT_EQ(session.lupa_exclusion_rect, s.exclusion) << s.what;
  }

  // Right and bottom edges are outside; a session that follows no window owns no press.
  EXPECT_TRUE(lupa_press_is_callers(session, {100, 50}));
  EXPECT_TRUE(lupa_press_is_callers(session, {399, 249}));
  EXPECT_FALSE(lupa_press_is_callers(session, {400, 100}));
  EXPECT_FALSE(lupa_press_is_callers(session, {200, 250}));
  session.lupa_caller_window = 0;
  // The point still lies inside the exclusion; only the missing caller window makes the answer
  // false.
  EXPECT_FALSE(lupa_press_is_callers(session, {200, 100}));
}

TEST(RenderPlan, HidesNearTheCallerAndPlacesBesideThePoint) {
  LupaShared shared(nullptr, nullptr, [] { return std::uint64_t{0}; });
  LupaSession session;
  session.shared = &shared;
  session.lupa_exclusion_rect = {100, 50, 400, 250};
  const ScreenArea screen{0, 0, 1920, 1080};
  const std::vector<Rect> monitors{{0, 0, 1920, 1080}};

  // x = 405 is 5 pixels beyond the right edge of 400, so this checks the margin around the
  // caller's window and not just its inside.
  EXPECT_TRUE(plan_render_step(session, {405, 100}, 0, 100, screen, monitors).hide);
  const RenderPlan far = plan_render_step(session, {1800, 500}, 16, 100, screen, monitors);
  EXPECT_FALSE(far.hide);
  // At zoom 100 the lens is 148 wide and sits 27 from the point. On the right it would end at 1800
  // + 27 + 148 = 1975, past 1920, so it goes left: 1800 - 27 - 148 = 1625. Below there is room:
  // 500 + 27 = 527.
  EXPECT_EQ(far.lens_origin, (Point{1625, 527}));
  // The radius is 6 at this zoom: 1800 - 6 = 1794 to 1800 + 6 + 1 = 1807, which is 13 pixels with
  // the point in the middle.
  EXPECT_EQ(far.sampled(), (Rect{1794, 494, 1807, 507}));
  // A point beyond the screen is held at its edge before sampling.
  const RenderPlan edge = plan_render_step(session, {2500, -30}, 32, 300, screen, monitors);
  EXPECT_EQ(edge.centre, (Point{1919, 0}));
  // Placement starts from the clamped point (1919, 0) with a lens side of 444: 1919 - 27 - 444 =
  // 1448 on the left and 0 + 27 = 27 at the top.
  EXPECT_EQ(edge.lens_rect(), (Rect{1448, 27, 1892, 471}));
}

}  // namespace
}  // namespace mirvane::desktop::lupa
