/*
 * Decides, for each web-process group, whether a reported ending starts a reload, joins one under
 * way or ends the attempts. `ProcessEndings::ended` consults the group's `ReloadBackoff` only for
 * an ending not yet counted. The pending flag holds until `reloaded` clears it, so a caller that
 * skips that call would see later endings merely join.
 */
#include "shell/portable/page_recovery.h"

#include "json/parse.h"

namespace mirvane::shell {

ReloadBackoff::Step ReloadBackoff::ended(Clock::time_point now) {
  if (in_a_row_ == 0 || now - reloaded_ >= kSteadyAfter) {
    in_a_row_ = 1;
  } else {
    ++in_a_row_;
  }
  Step step;
  step.in_a_row = in_a_row_;
  if (in_a_row_ >= kGiveUpAt) {
    step.give_up = true;
    return step;
  }
  // The second ending waits 250 ms * 1, the fifth 250 ms * 8 = 2 s; the first keeps the default of
  // zero.
  if (in_a_row_ > 1) step.wait = kFirstWait * (1 << (in_a_row_ - 2));
  // This moment may lie ahead: an ending at 1 s with a 250 ms wait makes the run last until 31.25
  // s.
  reloaded_ = now + step.wait;
  return step;
}

std::string web_process_group(std::string_view label, const std::vector<std::string>& own) {
  for (const auto& l : own)
    if (l == label) return std::string(label);
  return {};
}

ProcessEndings::Report ProcessEndings::ended(const std::string& group, std::uint64_t ended_in,
                                             Clock::time_point now) {
  Group& g = groups_[group];
  Report r;
  // With 3 endings counted, a view that last took part in 2 is late within a second of the third;
  // one that took part in 3 reports a new ending.
  const bool late = g.endings > 0 && ended_in < g.endings && now - g.ending_at < kSameEnding;
  if (g.reload_pending) {
    r.what = Report::Do::join;
  } else if (late) {
    // Its reload is done; this view missed it and comes back on its own, at once.
    g.reload_pending = true;
  } else {
    ++g.endings;
    g.ending_at = now;
    const auto step = g.backoff.ended(now);
    r.counted = true;
    r.in_a_row = step.in_a_row;
    r.wait = step.wait;
    if (step.give_up) r.what = Report::Do::give_up;
    else g.reload_pending = true;
  }
  r.ending = g.endings;
  return r;
}

void ProcessEndings::reloaded(const std::string& group) {
  if (auto it = groups_.find(group); it != groups_.end()) it->second.reload_pending = false;
}

std::string pages_lost_text(std::string_view settings) {
  std::string language;
  // Malformed settings or a language that is not a string leave `language` empty, which falls
  // through to English.
  if (auto doc = json::parse(settings)) {
    if (const json::Value* l = doc->find("language"); l && l->is_string()) language = l->as_string();
  }
  if (language == "es")
    return "Mirvane se ha detenido: sus ventanas dejaron de funcionar y no se pudieron "
           "recuperar. Vuelve a iniciarlo para seguir.";
  if (language == "ja")
    return "Mirvane を終了しました。ウィンドウが動かなくなり、回復できませんでした。"
           "続けるにはもう一度起動してください。";
  return "Mirvane has stopped: its windows stopped working and could not be brought back. "
         "Start it again to go on.";
}

}  // namespace mirvane::shell
