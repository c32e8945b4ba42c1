// When the shell reloads the pages after their web process ended unasked (a crash, its memory
// limit), and when it stops trying.
//
// The views draw in web-process groups: every view shares one web process (the shared group),
// except the windows that have a process of their own (EngineOptions::own_web_process, shell.h),
// each a group by itself. One ending of a process reaches every view of its group, so the shell
// counts it once per group and reloads the group's pages that ended together; the endings of one
// group never count for, wait on or hurry another's.
//
// The first ending of a group is mended at once; one that follows within `kSteadyAfter` of the
// group's reload before it is part of a run of endings, and each further ending of the run waits
// twice as long as the last before the reload (from `kFirstWait`: 0.25, 0.5, 1 and 2 s), so a web
// process that keeps ending does not keep the machine busy, and the dock works again within a few
// seconds of a second crash. The run ends once the group's pages have stayed up for
// `kSteadyAfter`. At the `kGiveUpAt`-th ending of one run the process cannot be kept alive. For
// the shared group the program says so and exits with `kPagesLostExit`, so that a session can
// start it again, rather than stay on screen as a picture that looks alive; a group of its own
// gives up alone: its window is closed, and the rest of the program goes on.
//
// Also the one line the program shows on screen then, in the settings' language: the pages that
// hold the front end's text table are gone by that time.
//
// Pure; one instance per shell, used on its main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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

// The group of the view of window `label`: the label itself for a window named in `own` (its
// process is its own), "" for the shared group. (Views that share no process at all, a mode for
// measurements, are still counted as the shared group: any of them ending counts for all.)
std::string web_process_group(std::string_view label, const std::vector<std::string>& own);

// The endings of every group, as the views report them: each view of a group reports the group's
// one ending with its own signal, before the reload it causes or just after it.
class ProcessEndings {
 public:
  using Clock = ReloadBackoff::Clock;
  // Views that report one ending late, after the reload it caused.
  static constexpr std::chrono::seconds kSameEnding{1};

  struct Report {
    enum class Do {
      reload,   // start the group's reload `wait` from now
      join,     // the group's reload is on its way already: the view goes with it
      give_up,  // the group's process cannot be kept alive
    } what = Do::reload;
    std::chrono::milliseconds wait{0};
    int in_a_row = 1;          // the ending's place in its group's run (for reload and give_up)
    bool counted = false;      // a new ending of the group, not a late report of the last one
    std::uint64_t ending = 0;  // the group's ending the view took part in: its next `ended_in`
  };

  // The view of `group` whose last ending taken part in was `ended_in` (0: none) reported its
  // process ended at `now`.
  Report ended(const std::string& group, std::uint64_t ended_in, Clock::time_point now);
  // The group's reload has happened: its next report starts a reload again.
  void reloaded(const std::string& group);
  // The group is gone (it gave up alone): a window of that label made later starts afresh.
  void forget(const std::string& group) { groups_.erase(group); }

 private:
  struct Group {
    ReloadBackoff backoff;
    bool reload_pending = false;
    std::uint64_t endings = 0;
    Clock::time_point ending_at{};
  };
  std::map<std::string, Group, std::less<>> groups_;
};

// "Mirvane has stopped ..." in the language of the settings document `settings` (its "language"
// member: es, en or ja); English for any other or none.
std::string pages_lost_text(std::string_view settings);

}  // namespace mirvane::shell
