#include "shell/portable/fresh_frames.h"

#include <gtest/gtest.h>

namespace mirvane::shell {
namespace {

using Size = FreshFrames::Size;
using Show = FreshFrames::Show;
using Ticket = FreshFrames::Ticket;
constexpr Size kDock{290, 170};

// A view whose page has loaded.
FreshFrames loaded() {
  FreshFrames f;
  EXPECT_FALSE(f.loading(false));  // nothing repainted yet: nothing to picture
  return f;
}

// A repaint, then its picture back at `size`.
FreshFrames::Taken round_trip(FreshFrames& f, Size view, Size size) {
  EXPECT_TRUE(f.repainted(view).ask);
  return f.taken(f.asked(), size, view);
}

// A loaded view that shows a picture of its size.
FreshFrames showing() {
  FreshFrames f = loaded();
  EXPECT_TRUE(round_trip(f, kDock, kDock).keep);
  EXPECT_EQ(f.drawn(kDock), Show::Picture);
  return f;
}

TEST(FreshFrames, TheStoreUntilAFittingPictureThenThePictureUntilTheNextResize) {
  FreshFrames f = loaded();
  const auto first = f.repainted(kDock);
  EXPECT_TRUE(first.ask);
  EXPECT_FALSE(first.hold);  // nothing better to show yet: the engine's first paint is sound
  const Ticket t = f.asked();
  EXPECT_EQ(f.drawn(kDock), Show::Store);  // still on its way
  const auto back = f.taken(t, kDock, kDock);
  EXPECT_TRUE(back.current);
  EXPECT_TRUE(back.keep);
  EXPECT_TRUE(back.redraw);
  EXPECT_FALSE(back.ask);
  EXPECT_EQ(f.drawn(kDock), Show::Picture);
  // A repaint now is held until its own picture, which then shows.
  const auto later = f.repainted(kDock);
  EXPECT_TRUE(later.ask);
  EXPECT_TRUE(later.hold);
  EXPECT_TRUE(f.taken(f.asked(), kDock, kDock).keep);
  // A resize shows the engine's new store at once, and its repaint asks without holding.
  EXPECT_EQ(f.drawn({300, 170}), Show::Store);
  const auto resized = f.repainted({300, 170});
  EXPECT_TRUE(resized.ask);
  EXPECT_FALSE(resized.hold);
}

TEST(FreshFrames, OnePictureAtATimeAndTheLastRepaintIsAlwaysPictured) {
  FreshFrames f = showing();
  ASSERT_TRUE(f.repainted(kDock).ask);
  const Ticket t = f.asked();
  // Three repaints while the picture is taken ask for one more, once it is back.
  for (int i = 0; i < 3; ++i) {
    const auto r = f.repainted(kDock);
    EXPECT_FALSE(r.ask);
    EXPECT_FALSE(r.hold);
  }
  const auto back = f.taken(t, kDock, kDock);
  EXPECT_TRUE(back.keep);
  EXPECT_TRUE(back.ask);
  EXPECT_FALSE(f.taken(f.asked(), kDock, kDock).ask);
  EXPECT_EQ(f.drawn(kDock), Show::Picture);
}

TEST(FreshFrames, PicturesThatDoNotFitOrFailAreNotShownNorAskedForInALoop) {
  struct Case {
    const char* what;
    Size picture;
  };
  const Case cases[] = {
      {"taken before a resize", {290, 160}},
      {"empty", {0, 0}},
      {"rounded apart from the view at a fractional scale", {435, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshFrames f = loaded();
    const auto back = round_trip(f, kDock, c.picture);
    EXPECT_FALSE(back.keep);
    EXPECT_FALSE(back.ask);
    EXPECT_EQ(f.drawn(kDock), Show::Store);
    EXPECT_FALSE(f.repainted(kDock).hold);  // no picture to hold the store behind
  }
  FreshFrames f = loaded();
  f.repainted(kDock);
  const Ticket t = f.asked();
  f.repainted(kDock);
  const auto failed = f.failed(t);
  EXPECT_FALSE(failed.keep);
  EXPECT_TRUE(failed.ask);  // the repaint seen meanwhile still gets its picture
  EXPECT_FALSE(f.in_flight());
}

// What the view shows once the picture of a repaint is late, fails or is lost, with an older
// picture shown when the repaint came: never that older picture, and it never stops asking.
TEST(FreshFrames, APictureLateFailedOrLostLeavesTheStoreShownAndTheNextRepaintAsks) {
  enum class Then { Late, Failed, Empty, Lost };
  struct Case {
    const char* what;
    Then then;
    bool repaint_meanwhile;  // another repaint before it went wrong
    bool still_awaited;      // the answer may yet come and count
    bool asks_at_once;       // answers to ask for the next picture now
  };
  const Case cases[] = {
      {"late", Then::Late, false, true, false},
      {"late, a repaint meanwhile", Then::Late, true, true, false},
      {"failed", Then::Failed, false, false, false},
      {"failed, a repaint meanwhile", Then::Failed, true, false, true},
      {"came back empty", Then::Empty, false, false, false},
      {"lost", Then::Lost, false, true, false},
      {"lost, a repaint meanwhile", Then::Lost, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshFrames f = showing();
    const auto r = f.repainted(kDock);
    ASSERT_TRUE(r.ask);
    ASSERT_TRUE(r.hold);
    const Ticket t = f.asked();
    if (c.repaint_meanwhile) {
      EXPECT_FALSE(f.repainted(kDock).ask);
    }
    bool redraw = false, ask = false;
    switch (c.then) {
      case Then::Late: redraw = f.late(t); break;
      case Then::Failed: {
        const auto back = f.failed(t);
        EXPECT_TRUE(back.current);
        redraw = back.redraw;
        ask = back.ask;
        break;
      }
      case Then::Empty: {
        const auto back = f.taken(t, {0, 0}, kDock);
        redraw = back.redraw;
        ask = back.ask;
        break;
      }
      case Then::Lost:
        redraw = f.late(t);
        ask = f.lost(t);
        break;
    }
    EXPECT_TRUE(redraw);                    // the older picture gives way at once
    EXPECT_EQ(f.drawn(kDock), Show::Store);
    EXPECT_EQ(ask, c.asks_at_once);
    EXPECT_FALSE(f.late(t));  // nothing more to take back
    if (ask) {
      const Ticket next = f.asked();
      EXPECT_FALSE(f.taken(t, kDock, kDock).current);  // the one given up, if it ever comes
      EXPECT_TRUE(f.taken(next, kDock, kDock).keep);
      EXPECT_EQ(f.drawn(kDock), Show::Picture);
      continue;
    }
    if (c.still_awaited && !c.repaint_meanwhile) {
      // It comes after all, and no repaint came after it was asked: it is of the last one.
      const auto back = f.taken(t, kDock, kDock);
      EXPECT_TRUE(back.keep);
      EXPECT_FALSE(back.ask);
      EXPECT_EQ(f.drawn(kDock), Show::Picture);
      continue;
    }
    if (c.still_awaited) {
      // It comes, but behind the repaint seen meanwhile, which the store shows already.
      const auto back = f.taken(t, kDock, kDock);
      EXPECT_FALSE(back.keep);
      EXPECT_TRUE(back.ask);
      EXPECT_EQ(f.drawn(kDock), Show::Store);
      EXPECT_TRUE(f.taken(f.asked(), kDock, kDock).keep);
      EXPECT_EQ(f.drawn(kDock), Show::Picture);
      continue;
    }
    // The next repaint asks, without a hold: there is no picture to hold the store behind.
    const auto next = f.repainted(kDock);
    EXPECT_TRUE(next.ask);
    EXPECT_FALSE(next.hold);
    EXPECT_TRUE(f.taken(f.asked(), kDock, kDock).keep);
  }
}

TEST(FreshFrames, AnAnswerGivenUpCountsUntilTheNextAskAndNeverAfter) {
  FreshFrames f = showing();
  ASSERT_TRUE(f.repainted(kDock).ask);
  const Ticket lost = f.asked();
  f.late(lost);
  EXPECT_FALSE(f.lost(lost));
  EXPECT_FALSE(f.in_flight());
  // The next repaint asks at once; the lost answer, coming now, is of a frame that is gone and
  // changes nothing: neither the picture awaited nor the hold's end.
  const auto r = f.repainted(kDock);
  EXPECT_TRUE(r.ask);
  const Ticket next = f.asked();
  const auto stale = f.taken(lost, kDock, kDock);
  EXPECT_FALSE(stale.current);
  EXPECT_FALSE(stale.keep);
  EXPECT_FALSE(stale.ask);
  EXPECT_FALSE(f.failed(lost).current);
  EXPECT_FALSE(f.lost(lost));
  EXPECT_TRUE(f.in_flight());
  EXPECT_EQ(f.drawn(kDock), Show::Store);
  EXPECT_TRUE(f.taken(next, kDock, kDock).keep);
  // A second answer to the same ask counts once.
  EXPECT_FALSE(f.taken(next, kDock, kDock).current);
}

TEST(FreshFrames, APictureOfTheOldSizeIsDroppedAndTheNewSizeIsAskedFor) {
  FreshFrames f = showing();
  ASSERT_TRUE(f.repainted(kDock).ask);
  const Ticket t = f.asked();
  const Size wider{320, 170};
  EXPECT_EQ(f.drawn(wider), Show::Store);  // the dock grew while its picture was taken
  EXPECT_FALSE(f.repainted(wider).ask);
  const auto old = f.taken(t, kDock, wider);
  EXPECT_FALSE(old.keep);
  EXPECT_TRUE(old.ask);
  EXPECT_TRUE(f.taken(f.asked(), wider, wider).keep);
  EXPECT_EQ(f.drawn(wider), Show::Picture);
}

TEST(FreshFrames, NoPictureWhileThePageLoadsAndOneOnceItHasLoaded) {
  FreshFrames f;
  // From its creation until its page has loaded, a view's repaints reach the store as they are.
  for (int i = 0; i < 3; ++i) {
    const auto r = f.repainted(kDock);
    EXPECT_FALSE(r.ask);
    EXPECT_FALSE(r.hold);
  }
  EXPECT_EQ(f.drawn(kDock), Show::Store);
  EXPECT_TRUE(f.loading(false));  // the repaints seen are pictured once
  EXPECT_TRUE(f.taken(f.asked(), kDock, kDock).keep);
  EXPECT_EQ(f.drawn(kDock), Show::Picture);

  // A reload: the picture of the page before gives way at once, and one that was on its way
  // when the load started is not shown, nor does it ask for another while the page loads,
  // though a repaint came before the load started.
  ASSERT_TRUE(f.repainted(kDock).ask);
  const Ticket before = f.asked();
  EXPECT_FALSE(f.repainted(kDock).ask);
  EXPECT_FALSE(f.loading(true));
  EXPECT_FALSE(f.in_flight());
  EXPECT_EQ(f.drawn(kDock), Show::Store);
  EXPECT_FALSE(f.repainted(kDock).ask);
  const auto old = f.taken(before, kDock, kDock);
  EXPECT_FALSE(old.keep);
  EXPECT_FALSE(old.ask);
  EXPECT_FALSE(f.failed(before).ask);
  EXPECT_FALSE(f.late(before));
  EXPECT_FALSE(f.lost(before));
  EXPECT_EQ(f.drawn(kDock), Show::Store);
  // Loaded: the repaint seen while it loaded is pictured, and one meanwhile gets its own. The
  // picture of the page before, coming only now, is not shown either.
  EXPECT_TRUE(f.loading(false));
  const Ticket t = f.asked();
  EXPECT_FALSE(f.taken(before, kDock, kDock).current);
  f.repainted(kDock);
  EXPECT_TRUE(f.taken(t, kDock, kDock).ask);

  // A load that starts and finishes while a picture is on its way: that picture is not shown.
  FreshFrames g = showing();
  ASSERT_TRUE(g.repainted(kDock).ask);
  const Ticket of_before = g.asked();
  g.loading(true);
  g.repainted(kDock);
  EXPECT_TRUE(g.loading(false));
  const Ticket of_new = g.asked();
  EXPECT_FALSE(g.taken(of_before, kDock, kDock).keep);
  EXPECT_EQ(g.drawn(kDock), Show::Store);
  EXPECT_TRUE(g.taken(of_new, kDock, kDock).keep);
}

}  // namespace
}  // namespace mirvane::shell
