#include "shell/portable/page_recovery.h"

#include <gtest/gtest.h>

#include <utility>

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

TEST(PagesLost, SaidInTheSettingsLanguage) {
  EXPECT_NE(pages_lost_text(R"({"language":"es"})").find("se ha detenido"), std::string::npos);
  EXPECT_NE(pages_lost_text(R"({"language":"ja"})").find("終了しました"), std::string::npos);
  for (const char* other : {R"({"language":"en"})", R"({"language":"fr"})", "{", "", R"({"language":1})"})
    EXPECT_NE(pages_lost_text(other).find("has stopped"), std::string::npos) << other;
}

}  // namespace
}  // namespace mirvane::shell
