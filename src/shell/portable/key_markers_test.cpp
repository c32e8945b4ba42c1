#include "shell/portable/key_markers.h"

#include <gtest/gtest.h>

#include <vector>

namespace mirvane::shell {
namespace {

// Markers sent to one view, each with the step of its own question (the numbers are counted for
// every view, so another view's fall between them); then the markers that come back, in that
// order. A lost marker is one that never comes back.
TEST(KeyMarkers, EachQuestionWaitsForItsOwnMarkerAndNoLostOneHoldsALaterQuestion) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> sent;
    std::vector<std::uint32_t> back;
    std::vector<std::uint32_t> ran;  // the questions whose step ran, by their marker, in order
    std::size_t waiting;
  };
  const Case cases[] = {
      {"its own marker back", {1}, {1}, {1}, 0},
      // The first question's marker is lost (a box took it): the second runs at once on its own,
      // and so does the first, whose keys the second marker shows are in too.
      {"one lost, then a second question", {1, 4}, {4}, {1, 4}, 0},
      {"an earlier marker back leaves the later question waiting", {1, 4}, {1}, {1}, 1},
      {"back again as the event passes another widget", {2}, {2, 2}, {2}, 0},
      {"a lost one seen late", {1, 4}, {4, 1}, {1, 4}, 0},
      {"another view's markers", {3}, {2, 5}, {}, 1},
  };
  for (const Case& c : cases) {
    KeyMarkers markers;
    std::vector<std::uint32_t> ran;
    for (std::uint32_t number : c.sent) markers.wait(number, [&ran, number] { ran.push_back(number); });
    for (std::uint32_t number : c.back) markers.back(number);
    EXPECT_EQ(ran, c.ran) << c.what;
    EXPECT_EQ(markers.waiting(), c.waiting) << c.what;
  }
}

}  // namespace
}  // namespace mirvane::shell
