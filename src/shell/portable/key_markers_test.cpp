#include "shell/portable/key_markers.h"

#include <gtest/gtest.h>

#include <vector>

namespace mirvane::shell {
namespace {

// Markers sent one after another, each with the step of its own ask; then the markers that come
// back, in that order. A lost marker is one that never comes back.
TEST(KeyMarkers, EachAskWaitsForItsOwnMarkerAndNoLostOneHoldsALaterAsk) {
  struct Case {
    const char* what;
    int sent;
    std::vector<std::uint32_t> back;
    std::vector<int> ran;  // the asks whose step ran, in order
    std::size_t waiting;
  };
  const Case cases[] = {
      {"its own marker back", 1, {1}, {1}, 0},
      // The first ask's marker is lost (a box took it): the second ask runs at once on its own,
      // and so does the first, whose keys the second marker shows are in too.
      {"one lost, then a second ask", 2, {2}, {1, 2}, 0},
      {"an earlier marker back leaves the later ask waiting", 2, {1}, {1}, 1},
      {"back again as the event passes another widget", 1, {1, 1}, {1}, 0},
      {"a lost one seen late", 2, {2, 1}, {1, 2}, 0},
      {"no marker of ours", 1, {0, 7}, {}, 1},
  };
  for (const Case& c : cases) {
    KeyMarkers markers;
    std::vector<int> ran;
    for (int ask = 1; ask <= c.sent; ++ask) {
      EXPECT_EQ(markers.next(), static_cast<std::uint32_t>(ask)) << c.what;
      markers.wait([&ran, ask] { ran.push_back(ask); });
    }
    for (std::uint32_t number : c.back) markers.back(number);
    EXPECT_EQ(ran, c.ran) << c.what;
    EXPECT_EQ(markers.waiting(), c.waiting) << c.what;
  }
}

}  // namespace
}  // namespace mirvane::shell
