// The markers a closing window's view is sent behind its keys (shell/window_closing.h), and the
// steps that wait for them.
//
// Each marker carries a number of its own, and the step sent with it waits for that number, not
// for whichever marker comes back first: a marker may never come back where the shell can see it
// (a page that takes the key for itself), and a step that waited for the oldest marker would then
// run on the next question's marker and leave that question waiting. The engine hands a view its
// keys one at a time, each once its page has taken the one before, so a marker back also tells
// that every marker sent to that view before it has reached the page, with the keys before each:
// their steps run with it, oldest first.
//
// Pure; one per view, used on the main thread. The numbers are the caller's (one count for every
// view, so a marker names its view too), growing from each marker to the next.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace mirvane::shell {

class KeyMarkers {
 public:
  using Step = std::function<void()>;

  // `step` waits for marker `number`, which is sent now.
  void wait(std::uint32_t number, Step step);
  // Whether a step waits for marker `number` (it is this view's, and not back yet).
  bool waits_for(std::uint32_t number) const { return steps_.count(number) != 0; }
  // Marker `number` is back: its step and the steps of every earlier marker run, oldest first. A
  // number no step waits for runs nothing: another view's, or one back already (as each widget
  // the event passes through may see it), whose steps ran then.
  void back(std::uint32_t number);
  // How many markers are out, their steps still waiting.
  std::size_t waiting() const { return steps_.size(); }

 private:
  std::map<std::uint32_t, Step> steps_;
};

}  // namespace mirvane::shell
