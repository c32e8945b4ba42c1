// The markers a closing window's view is sent behind its keys (shell/window_closing.h), and the
// steps that wait for them.
//
// Each marker carries a number of its own, and the step sent with it waits for that number, not
// for whichever marker comes back first: a marker may never come back where the shell can see it
// (a page that takes the key for itself), and a step that waited for the oldest marker would then
// run on the next window's marker and leave its own question waiting. The engine hands a view its
// keys one at a time, each once its page has taken the one before, so a marker back also tells
// that every marker sent before it has reached the page, with the keys before each: their steps
// run with it, oldest first.
//
// Pure; one per view, used on the main thread. Numbers count from 1 (0 is no marker of ours) and
// do not wrap within the life of a view.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace mirvane::shell {

class KeyMarkers {
 public:
  using Step = std::function<void()>;

  // The number of the next marker, which `wait` then waits for.
  std::uint32_t next() const { return last_ + 1; }
  // `step` waits for marker `next()`, which is now sent.
  void wait(Step step);
  // Marker `number` is back: its step and the steps of every earlier marker run, oldest first
  // (a marker back again, as each widget that the event passes through sees it, runs nothing
  // more). A number that was never sent is no marker of ours and runs nothing.
  void back(std::uint32_t number);
  // How many markers are out, their steps still waiting.
  std::size_t waiting() const { return steps_.size(); }

 private:
  std::uint32_t last_ = 0;
  std::map<std::uint32_t, Step> steps_;
};

}  // namespace mirvane::shell
