/*
 * Keeps the process-wide list of exempt labels, with one entry for each active guard. Starting a
 * suspension adds an entry and lowers the window; ending it removes one entry and raises the
 * window if no equal label is left. The window calls are made after the mutex is released.
 */
#include "desktop/topmost/suspension.h"

#include <algorithm>
#include <mutex>

namespace mirvane::desktop {
namespace {

std::mutex& exempt_mutex() {
  static std::mutex m;
  return m;
}

std::vector<std::string>& exempt_list() {
  static std::vector<std::string> labels;
  return labels;
}

}  // namespace

TopmostSuspension::TopmostSuspension(shell::AppPtr app, std::string label)
    : app_(std::move(app)), label_(std::move(label)) {}

TopmostSuspension::TopmostSuspension(TopmostSuspension&& other) noexcept
    : app_(std::move(other.app_)), label_(std::move(other.label_)), active_(other.active_) {
  // The moved-from guard is still destroyed later; left active, it would end the suspension a
  // second time.
  other.active_ = false;
}

TopmostSuspension::~TopmostSuspension() { end(); }

void TopmostSuspension::end() {
  if (active_) resume_topmost(*this);
}

TopmostSuspension suspend_topmost(shell::AppPtr app, std::string label) {
  {
    std::lock_guard lock(exempt_mutex());
    // Listed before the window is lowered: in the other order, a tick in between could raise it
    // again.
    exempt_list().push_back(label);
  }
  if (app && app->has_window(label)) (void)app->set_always_on_top(label, false);
  return TopmostSuspension(std::move(app), std::move(label));
}

void resume_topmost(TopmostSuspension& s) {
  if (!s.active_) return;
  s.active_ = false;
  bool still_exempt = false;
  {
    std::lock_guard lock(exempt_mutex());
    auto& list = exempt_list();
    auto it = std::find(list.begin(), list.end(), s.label_);
    if (it != list.end()) list.erase(it);
    still_exempt = std::find(list.begin(), list.end(), s.label_) != list.end();
  }
  if (!still_exempt && s.app_ && s.app_->has_window(s.label_)) {
    (void)s.app_->set_always_on_top(s.label_, true);
  }
}

std::vector<std::string> topmost_exempt_labels() {
  std::lock_guard lock(exempt_mutex());
  return exempt_list();
}

}  // namespace mirvane::desktop
