#include "shell/portable/geometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace mirvane::shell {
namespace {

TEST(Geometry, LogicalAndPhysicalPixelsAtScales1And1Point5And2) {
  struct Case {
    double scale;
    int logical;
    int physical;        // logical × scale, halves up
    double from_page;    // a physical value a page gives
    int logical_of_it;   // what GTK is asked for
  };
  const Case cases[] = {
      {1.0, 0, 0, 0.0, 0},          {1.0, 401, 401, 400.5, 401},   {1.0, -7, -7, -7.5, -7},
      {1.5, 1, 2, 1.0, 1},          {1.5, 3, 5, 4.0, 3},           {1.5, 101, 152, 151.5, 101},
      {1.5, -3, -4, -4.5, -3},      {1.5, 1280, 1920, 1920.0, 1280},
      {2.0, 1, 2, 3.0, 2},          {2.0, -1, -2, -3.0, -1},       {2.0, 960, 1920, 1919.0, 960},
      {2.0, 0, 0, 0.9, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " logical " << c.logical);
    EXPECT_EQ(to_physical(c.logical, c.scale), c.physical);
    EXPECT_EQ(logical_from_page(c.from_page, true, c.scale), c.logical_of_it);
    // Logical values from the page are only rounded, whatever the scale.
    EXPECT_EQ(logical_from_page(c.from_page, false, c.scale), round_half_up(c.from_page));
  }
  EXPECT_EQ(to_physical(Point{3, -3}, 1.5), (Point{5, -4}));
  EXPECT_EQ(to_physical(Size{400, 200}, 2.0), (Size{800, 400}));
  EXPECT_EQ(round_half_up(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(round_half_up(1e300), std::numeric_limits<int>::max());
}

TEST(Geometry, APointOnEachEdgeOfTwoMonitors) {
  // A 1920x1080 monitor at scale 1, and right of it one of 1280x720 logical pixels at scale 1.5
  // (1920x1080 physical, from x 1920 to 3839 since its logical x of 1280 is 1920 physical).
  const Monitor monitors[] = {
      {"left", 1.0, {0, 0, 1920, 1080}},
      {"right", 1.5, {1280, 0, 1280, 720}},
  };
  EXPECT_EQ(physical_rect(monitors[1]), (Rect{1920, 0, 1920, 1080}));
  struct Case {
    double x, y;
    std::optional<std::size_t> monitor;
  };
  const Case cases[] = {
      {0, 0, 0},          {0, 540, 0},         {-1, 540, std::nullopt},  // left edge
      {960, 0, 0},        {960, -1, std::nullopt},                         // top edge
      {960, 1079, 0},     {960, 1080, std::nullopt},                       // bottom edge
      {1919, 540, 0},     {1919.5, 540, 0},    {1920, 540, 1},            // the shared edge
      {3839, 540, 1},     {3840, 540, std::nullopt},                       // right edge
      {2880, 0, 1},       {2880, 1079, 1},     {2880, 1080, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(monitor_at(monitors, c.x, c.y), c.monitor) << c.x << "," << c.y;
  }
  EXPECT_EQ(monitor_at({}, 0, 0), std::nullopt);
}

TEST(Geometry, ABoxComesUpClearOfTheDockNearestWhereItWouldHaveBeen) {
  const Rect screen{0, 0, 1920, 1050};  // a work area, a panel below it
  const Rect top_dock{700, 0, 520, 100};
  struct Case {
    const char* name;
    Rect box;
    Size least;  // the size itself: a box that cannot be resized
    std::vector<Rect> keep_off;
    Rect area;
    Rect placed;
  };
  const Case cases[] = {
      {"clear of it already", {600, 300, 300, 150}, {300, 150}, {top_dock}, screen, {600, 300, 300, 150}},
      {"a chooser centred over a dock at the top goes below it, keeping its size",
       {407, 86, 1106, 878}, {553, 436}, {top_dock}, screen, {407, 104, 1106, 878}},
      {"over a dock at the bottom: above it", {800, 900, 222, 130}, {222, 130},
       {{700, 950, 520, 100}}, screen, {800, 816, 222, 130}},
      {"over a dock down the left side: right of it", {50, 300, 222, 130}, {222, 130},
       {{0, 100, 100, 800}}, screen, {104, 300, 222, 130}},
      {"a chooser with too little room anywhere for its size is made shorter below the dock",
       {130, 19, 1106, 700}, {553, 436}, {{400, 0, 520, 100}}, {0, 0, 1366, 738},
       {130, 104, 1106, 634}},
      {"no room at all: where it was", {0, 0, 1920, 1050}, {1920, 1050}, {top_dock}, screen,
       {0, 0, 1920, 1050}},
      {"the place below the dock covers another window: below that one instead", {800, 50, 222, 130},
       {222, 130}, {top_dock, {300, 104, 1400, 300}}, screen, {800, 408, 222, 130}},
      {"a box partly off the screen comes back onto it", {1800, 50, 222, 130}, {222, 130},
       {{1500, 0, 420, 100}}, screen, {1698, 104, 222, 130}},
      {"a hidden dock (no size) is not in the way", {800, 50, 222, 130}, {222, 130},
       {{700, 0, 0, 0}}, screen, {800, 50, 222, 130}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rect placed = place_box_clear_of(c.box, c.least, c.keep_off, c.area, 4);
    EXPECT_EQ(placed, c.placed) << placed.x << "," << placed.y << " " << placed.width << "x"
                                << placed.height;
  }
}

TEST(Geometry, RepliesInPhysicalPixelsWithWholeNumbersAsIntegers) {
  auto text = [](auto write) {
    std::string out;
    json::Writer w(out, json::Layout::compact);
    write(w);
    return out;
  };
  EXPECT_EQ(text([](json::Writer& w) { write_monitor(w, {"Xvfb \"0\"", 1.0, {0, 0, 1920, 1080}}); }),
            R"({"name":"Xvfb \"0\"","scaleFactor":1,"position":{"x":0,"y":0},)"
            R"("size":{"width":1920,"height":1080}})");
  EXPECT_EQ(text([](json::Writer& w) { write_monitor(w, {"", 1.5, {1280, 0, 1281, 721}}); }),
            R"({"name":"","scaleFactor":1.5,"position":{"x":1920,"y":0},)"
            R"("size":{"width":1922,"height":1082}})");
  EXPECT_EQ(text([](json::Writer& w) { write_point(w, {-5, 7}); }), R"({"x":-5,"y":7})");
  EXPECT_EQ(text([](json::Writer& w) { write_size(w, {320, 240}); }), R"({"width":320,"height":240})");
  EXPECT_EQ(text([](json::Writer& w) { write_number(w, 2.0); }), "2");
  EXPECT_EQ(text([](json::Writer& w) { write_number(w, 0.5); }), "0.5");
}

}  // namespace
}  // namespace mirvane::shell
