#include "shell/portable/page_recovery.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mirvane::shell {
namespace {

using namespace std::chrono_literals;
using Clock = ReloadBackoff::Clock;

TEST(ReloadBackoff, EndingsInARowWaitLongerUntilTheShellGivesUp) {
  // [seconds since the start at which the web process ends, the wait before the reload, whether
  // the shell gives up]
  struct Case {
    double at_s;
    std::chrono::milliseconds wait;
    bool give_up;
  };
  const Case cases[] = {
      {0, 0ms, false},       // the first ending is mended at once
      {5, 250ms, false},     // a second within the steady time waits a little
      {6, 500ms, false},     //   and each further one twice as long
      {7, 1000ms, false},
      {60, 0ms, false},      // after the pages stayed up: a new run
      {61, 250ms, false},
      {62, 500ms, false},
      {63, 1000ms, false},
      {64, 2000ms, false},
      {70, 0ms, true},       // the sixth of one run: it cannot be kept alive
  };
  ReloadBackoff backoff;
  const Clock::time_point start{};
  for (const Case& c : cases) {
    const auto step = backoff.ended(start + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(c.at_s)));
    EXPECT_EQ(step.wait, c.wait) << c.at_s;
    EXPECT_EQ(step.give_up, c.give_up) << c.at_s;
  }
}

TEST(ReloadBackoff, TheSteadyTimeCountsFromTheReload) {
  for (auto [after, next] : {std::pair{kSteadyAfter - 1ms, 500ms}, std::pair{std::chrono::milliseconds(kSteadyAfter), 0ms}}) {
    ReloadBackoff backoff;
    const Clock::time_point t{};
    backoff.ended(t);
    const auto reloaded = t + 1s + backoff.ended(t + 1s).wait;  // the second waits 250 ms
    EXPECT_EQ(backoff.ended(reloaded + after).wait, next) << after.count();
  }
}

// Every view of the group that ended reports it; a group's endings never reach another group.
TEST(ProcessEndings, EachGroupCountsWaitsAndGivesUpAlone) {
  using Do = ProcessEndings::Report::Do;
  struct Case {
    const char* group;
    double at_s;
    bool late_view;  // a view that has not taken part in the group's last ending yet
    bool reloaded_before;  // the group's reload ran just before this report
    Do what;
    std::chrono::milliseconds wait;
    bool counted;
  };
  const Case cases[] = {
      {"", 0.0, false, false, Do::reload, 0ms, true},  // the shared process ends
      {"", 0.0, false, false, Do::join, 0ms, false},   //   a second view goes with that reload
      // The companion's process ends five times, each soon after its reload: its own run.
      {"companion", 0.5, false, true, Do::reload, 0ms, true},
      {"companion", 1.0, false, true, Do::reload, 250ms, true},
      {"companion", 2.0, false, true, Do::reload, 500ms, true},
      // The shared process ends again 0.1 s after a companion ending: not late, its own step.
      {"", 2.1, false, true, Do::reload, 250ms, true},
      {"companion", 3.0, false, true, Do::reload, 1000ms, true},
      {"companion", 5.0, false, true, Do::reload, 2000ms, true},
      // A view of the shared group that missed its reload, within a second of it: no new ending.
      {"", 2.5, true, true, Do::reload, 0ms, false},
      {"companion", 8.0, false, true, Do::give_up, 0ms, true},  // sixth of its run
      {"", 8.1, false, true, Do::reload, 500ms, true},           // the shared group goes on
  };
  ProcessEndings endings;
  std::map<std::string, std::uint64_t> last;  // the ending one view of each group took part in
  const ProcessEndings::Clock::time_point start{};
  for (const Case& c : cases) {
    if (c.reloaded_before) endings.reloaded(c.group);
    const auto now = start + std::chrono::duration_cast<ProcessEndings::Clock::duration>(
                                 std::chrono::duration<double>(c.at_s));
    const auto r = endings.ended(c.group, c.late_view ? 0 : last[c.group], now);
    EXPECT_EQ(r.what, c.what) << c.group << " " << c.at_s;
    EXPECT_EQ(r.wait, c.wait) << c.group << " " << c.at_s;
    EXPECT_EQ(r.counted, c.counted) << c.group << " " << c.at_s;
    if (!c.late_view) last[c.group] = r.ending;
  }
}

TEST(ProcessEndings, AGroupGivenUpStartsAfresh) {
  ProcessEndings endings;
  ProcessEndings::Clock::time_point t{};
  for (int i = 0; i < kGiveUpAt - 1; ++i) {
    endings.ended("companion", 0, t);
    endings.reloaded("companion");
    t += 1s;
  }
  EXPECT_EQ(endings.ended("companion", 0, t).what, ProcessEndings::Report::Do::give_up);
  endings.forget("companion");
  const auto r = endings.ended("companion", 0, t + 1s);
  EXPECT_EQ(r.what, ProcessEndings::Report::Do::reload);
  EXPECT_EQ(r.in_a_row, 1);
}

TEST(PagesLost, SaidInTheSettingsLanguage) {
  EXPECT_NE(pages_lost_text(R"({"language":"es"})").find("se ha detenido"), std::string::npos);
  EXPECT_NE(pages_lost_text(R"({"language":"ja"})").find("終了しました"), std::string::npos);
  for (const char* other : {R"({"language":"en"})", R"({"language":"fr"})", "{", "", R"({"language":1})"})
    EXPECT_NE(pages_lost_text(other).find("has stopped"), std::string::npos) << other;
}

}  // namespace
}  // namespace mirvane::shell
