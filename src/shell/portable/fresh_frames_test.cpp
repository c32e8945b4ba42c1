#include "shell/portable/fresh_frames.h"

#include <gtest/gtest.h>

namespace mirvane::shell {
namespace {

using Size = FreshFrames::Size;
using Show = FreshFrames::Show;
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
  f.asked();
  return f.taken(size, view);
}

TEST(FreshFrames, TheStoreUntilAFittingPictureThenThePictureUntilTheNextResize) {
  FreshFrames f = loaded();
  const auto first = f.repainted(kDock);
  EXPECT_TRUE(first.ask);
  EXPECT_FALSE(first.hold);  // nothing better to show yet: the engine's first paint is sound
  f.asked();
  EXPECT_EQ(f.drawn(kDock), Show::Store);  // still on its way
  const auto back = f.taken(kDock, kDock);
  EXPECT_TRUE(back.keep);
  EXPECT_FALSE(back.ask);
  EXPECT_EQ(f.drawn(kDock), Show::Picture);
  // A repaint now is held until its own picture, which then shows.
  const auto later = f.repainted(kDock);
  EXPECT_TRUE(later.ask);
  EXPECT_TRUE(later.hold);
  f.asked();
  EXPECT_TRUE(f.taken(kDock, kDock).keep);
  // A resize shows the engine's new store at once, and its repaint asks without holding.
  EXPECT_EQ(f.drawn({300, 170}), Show::Store);
  const auto resized = f.repainted({300, 170});
  EXPECT_TRUE(resized.ask);
  EXPECT_FALSE(resized.hold);
}

TEST(FreshFrames, OnePictureAtATimeAndTheLastRepaintIsAlwaysPictured) {
  FreshFrames f = loaded();
  round_trip(f, kDock, kDock);
  ASSERT_TRUE(f.repainted(kDock).ask);
  f.asked();
  // Three repaints while the picture is taken ask for one more, once it is back.
  for (int i = 0; i < 3; ++i) {
    const auto r = f.repainted(kDock);
    EXPECT_FALSE(r.ask);
    EXPECT_FALSE(r.hold);
  }
  const auto back = f.taken(kDock, kDock);
  EXPECT_TRUE(back.keep);
  EXPECT_TRUE(back.ask);
  f.asked();
  EXPECT_FALSE(f.taken(kDock, kDock).ask);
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
  f.asked();
  f.repainted(kDock);
  const auto failed = f.failed();
  EXPECT_FALSE(failed.keep);
  EXPECT_TRUE(failed.ask);  // the repaint seen meanwhile still gets its picture
  EXPECT_FALSE(f.in_flight());
}

TEST(FreshFrames, APictureOfTheOldSizeIsDroppedAndTheNewSizeIsAskedFor) {
  FreshFrames f = loaded();
  round_trip(f, kDock, kDock);
  ASSERT_TRUE(f.repainted(kDock).ask);
  f.asked();
  const Size wider{320, 170};
  EXPECT_EQ(f.drawn(wider), Show::Store);  // the dock grew while its picture was taken
  EXPECT_FALSE(f.repainted(wider).ask);
  const auto old = f.taken(kDock, wider);
  EXPECT_FALSE(old.keep);
  EXPECT_TRUE(old.ask);
  f.asked();
  EXPECT_TRUE(f.taken(wider, wider).keep);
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
  f.asked();
  EXPECT_TRUE(f.taken(kDock, kDock).keep);
  EXPECT_EQ(f.drawn(kDock), Show::Picture);

  // A reload: the picture of the page before gives way at once, and one that was on its way
  // when the load started is not shown.
  ASSERT_TRUE(f.repainted(kDock).ask);
  f.asked();
  EXPECT_FALSE(f.loading(true));
  EXPECT_EQ(f.drawn(kDock), Show::Store);
  EXPECT_FALSE(f.repainted(kDock).ask);
  EXPECT_FALSE(f.taken(kDock, kDock).keep);
  EXPECT_EQ(f.drawn(kDock), Show::Store);
  // Loaded: the repaint seen while it loaded is pictured, and one meanwhile gets its own.
  EXPECT_TRUE(f.loading(false));
  f.asked();
  f.repainted(kDock);
  EXPECT_TRUE(f.taken(kDock, kDock).ask);
}

}  // namespace
}  // namespace mirvane::shell
