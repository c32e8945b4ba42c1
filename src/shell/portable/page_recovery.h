// When the shell reloads the pages after their web process ended unasked (a crash, its memory
// limit), and when it stops trying.
//
// One web process draws every view, so one ending reaches every window: the shell counts it
// once and reloads every page that ended together. The first ending is mended at once; one that
// follows within `kSteadyAfter` of the reload before it is part of a run of endings, and each
// further ending of the run waits twice as long as the last before the reload (from
// `kFirstWait`: 0.25, 0.5, 1 and 2 s), so a web process that keeps ending does not keep the
// machine busy, and the dock works again within a few seconds of a second crash. The run ends
// once the pages have stayed up for `kSteadyAfter`. At the `kGiveUpAt`-th ending of one run the
// web process cannot be kept alive: the program says so and exits with `kPagesLostExit`, so
// that a session can start it again, rather than stay on screen as a picture that looks alive.
//
// Also the one line the program shows on screen then, in the settings' language: the pages that
// hold the front end's text table are gone by that time.
//
// Pure; one instance per shell, used on its main thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace mirvane::shell {

inline constexpr std::chrono::milliseconds kFirstWait{250};
inline constexpr std::chrono::seconds kSteadyAfter{30};
inline constexpr int kGiveUpAt = 6;
inline constexpr int kPagesLostExit = 1;
// How long the program's last box stays before it ends all the same.
inline constexpr std::chrono::seconds kPagesLostShownFor{30};

class ReloadBackoff {
 public:
  using Clock = std::chrono::steady_clock;

  struct Step {
    bool give_up = false;
    std::chrono::milliseconds wait{0};  // before the pages reload
    int in_a_row = 1;                   // this ending's place in its run
  };

  // An ending seen at `now`; the reload it asks for is taken to happen `wait` later.
  Step ended(Clock::time_point now);

 private:
  int in_a_row_ = 0;
  Clock::time_point reloaded_{};
};

// "Mirvane has stopped ..." in the language of the settings document `settings` (its "language"
// member: es, en or ja); English for any other or none.
std::string pages_lost_text(std::string_view settings);

}  // namespace mirvane::shell
