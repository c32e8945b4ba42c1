#include "shell/portable/key_markers.h"

#include <vector>

namespace mirvane::shell {

void KeyMarkers::wait(std::uint32_t number, Step step) { steps_.emplace(number, std::move(step)); }

void KeyMarkers::back(std::uint32_t number) {
  if (!waits_for(number)) return;
  // Taken out first: a step may send another marker, or take one back, while the others wait.
  std::vector<Step> due;
  for (auto it = steps_.begin(); it != steps_.end() && it->first <= number;) {
    due.push_back(std::move(it->second));
    it = steps_.erase(it);
  }
  for (Step& step : due) step();
}

}  // namespace mirvane::shell
