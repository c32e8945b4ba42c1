/*
 * Checks suspensions from both sides: the exempt list and the always-on-top calls a fake app
 * records. The list belongs to the process and outlives a test, so each test must leave it empty
 * or the next would start with its entries.
 */
#include "desktop/topmost/suspension.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/testing/fake_app.h"

namespace mirvane::desktop {
namespace {

using Calls = std::vector<std::string>;

TEST(TopmostSuspension, ExemptsAndLowersTheWindowUntilTheGuardEnds) {
  auto app = std::make_shared<shell::testing::FakeApp>();
  app->add_window("palette");
  {
    auto guard = suspend_topmost(app, "palette");
    EXPECT_EQ(topmost_exempt_labels(), Calls{"palette"});
    EXPECT_EQ(app->calls(), Calls{"on_top_off palette"});
  }
  EXPECT_TRUE(topmost_exempt_labels().empty());
  EXPECT_EQ(app->calls(), (Calls{"on_top_off palette", "on_top_on palette"}));
}

TEST(TopmostSuspension, EndsExactlyOnceOnEveryWayOut) {
  auto app = std::make_shared<shell::testing::FakeApp>();
  app->add_window("configurator");
  try {
    auto guard = suspend_topmost(app, "configurator");
    // The move leaves `guard` inactive, so of the two end() calls and the two destructors only the
    // first end() acts; the single "on_top_on" below proves it.
    auto moved = std::move(guard);
    moved.end();
    moved.end();
    throw std::runtime_error("after the dialog");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(topmost_exempt_labels().empty());
  EXPECT_EQ(app->calls(), (Calls{"on_top_off configurator", "on_top_on configurator"}));
}

// Exemption goes by label alone. With no such window neither always-on-top call is made, yet the
// entry is added and removed as usual.
TEST(TopmostSuspension, AMissingWindowIsStillExempted) {
  auto app = std::make_shared<shell::testing::FakeApp>();
  {
    auto guard = suspend_topmost(app, "palette");
    EXPECT_EQ(topmost_exempt_labels(), Calls{"palette"});
  }
  EXPECT_TRUE(topmost_exempt_labels().empty());
  EXPECT_TRUE(app->calls().empty());
}

// Two dialogs for one window: the window must stay lowered and exempt until the second closes,
// otherwise the still-open dialog would end up below it.
TEST(TopmostSuspension, NestedGuardsRaiseTheWindowOnlyWhenTheLastEnds) {
  auto app = std::make_shared<shell::testing::FakeApp>();
  app->add_window("palette");
  auto first = suspend_topmost(app, "palette");
  // A guard for another label sits between the two, to show that an end takes out only an entry of
  // its own label.
  auto other = suspend_topmost(app, "configurator");
  {
    auto second = suspend_topmost(app, "palette");
    EXPECT_EQ(topmost_exempt_labels(), (Calls{"palette", "configurator", "palette"}));
    first.end();
    // The front "palette" is gone and the later one remains, so no "on_top_on" may have been
    // recorded yet.
    EXPECT_EQ(topmost_exempt_labels(), (Calls{"configurator", "palette"}));
    EXPECT_EQ(app->calls(), (Calls{"on_top_off palette", "on_top_off palette"}));
  }
  EXPECT_EQ(topmost_exempt_labels(), Calls{"configurator"});
  EXPECT_EQ(app->calls().back(), "on_top_on palette");
  other.end();
  EXPECT_TRUE(topmost_exempt_labels().empty());
}

}  // namespace
}  // namespace mirvane::desktop
