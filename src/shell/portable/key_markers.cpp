#include "shell/portable/key_markers.h"

#include <vector>

namespace mirvane::shell {

void KeyMarkers::wait(Step step) { steps_.emplace(++last_, std::move(step)); }

void KeyMarkers::back(std::uint32_t number) {
  if (number == 0 || number > last_) return;
  // Taken out first: a step may send another marker, or take one back, while the others wait.
  std::vector<Step> due;
  for (auto it = steps_.begin(); it != steps_.end() && it->first <= number;) {
    due.push_back(std::move(it->second));
    it = steps_.erase(it);
  }
  for (Step& step : due) step();
}

}  // namespace mirvane::shell
