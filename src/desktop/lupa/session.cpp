#include "desktop/lupa/session.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "common/events.h"
#include "records/replies.h"

namespace mirvane::desktop::lupa {
namespace {

std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

bool lupa_pick_color(LupaSession& session, std::optional<std::uint32_t> rgb,
                     std::uint64_t now_ms) {
  if (!rgb) return false;
  const std::string hex = hex_colour(*rgb);
  session.lupa_flash_until_ms = now_ms + kFlashMs;
  if (session.lupa_app_handle && session.shared) {
    session.lupa_app_handle->emit_to(session.shared->lupa_target_label(), events::kLupaCapture,
                                     records::reply_lupa_capture_payload({hex}));
  }
  return session.lupa_once;
}

bool lupa_follow_caller(LupaSession& session, std::optional<Rect> seen) {
  const Rect now = seen && !seen->empty() ? *seen : Rect{};
  if (now == session.lupa_exclusion_rect) return false;
  session.lupa_exclusion_rect = now;
  return true;
}

bool lupa_press_is_callers(const LupaSession& session, Point p) {
  return session.lupa_caller_window != 0 && session.lupa_exclusion_rect.contains(p);
}

RenderPlan plan_render_step(LupaSession& session, Point cursor, std::uint64_t now_ms,
                            std::int32_t zoom, const ScreenArea& screen,
                            std::span<const Rect> monitors) {
  RenderPlan plan;
  plan.point = choose_point(session.lupa_last_cursor, session.lupa_last_point,
                            session.lupa_pointer_sample, cursor, now_ms);
  if (hides_near(session.lupa_exclusion_rect, plan.point)) {
    plan.hide = true;
    return plan;
  }
  plan.centre = clamp_to_screen(plan.point, screen);
  plan.geometry = lens_geometry(zoom);
  // The monitor is the one of the point as aimed, before it was held inside the screen.
  const Rect monitor = monitor_for(plan.point, monitors, screen);
  plan.lens_origin = place_lens(plan.centre, plan.geometry.q, monitor);
  return plan;
}

LupaShared::LupaShared(LupaLauncher launcher, BackendFactory backends, WallClock clock)
    : launcher_(std::move(launcher)), backends_(std::move(backends)), clock_(std::move(clock)) {}

std::string LupaShared::lupa_target_label() const {
  std::lock_guard lock(label_mu_);
  return lupa_target_label_slot.empty() ? std::string(kDefaultTargetLabel)
                                        : lupa_target_label_slot;
}

Result<void> LupaShared::lupa_start(shell::AppPtr app, std::int32_t x, std::int32_t y,
                                    std::int32_t w, std::int32_t h, bool once,
                                    std::optional<std::string> target) {
  {
    std::lock_guard lock(overlay_mu_);
    if (lupa_overlay_window) {
      ++lupa_generation;
      lupa_overlay_window->request_close();
    }
  }
  {
    std::lock_guard lock(label_mu_);
    lupa_target_label_slot = target.value_or(std::string());
  }
  std::uint32_t generation = 0;
  {
    std::lock_guard lock(overlay_mu_);
    generation = ++lupa_generation;
    starting_generation_ = generation;
    // An overlay stored since the first step is already superseded by this advance; without
    // this request it could not be reached any more.
    if (lupa_overlay_window) lupa_overlay_window->request_close();
  }

  LupaRequest request;
  request.app = std::move(app);
  request.exclusion = {x, y, saturate(std::int64_t{x} + w), saturate(std::int64_t{y} + h)};
  request.once = once;
  request.generation = generation;
  request.caller_label = target.value_or(std::string());

  ++running_;
  Result<void> launched = launcher_([this, request = std::move(request)]() mutable {
    lupa_thread_main(std::move(request));
  });
  if (!launched.ok()) {
    {
      std::lock_guard lock(overlay_mu_);
      if (starting_generation_ == generation) starting_generation_.reset();
    }
    --running_;
    return make_error(kThreadErrorPrefix + launched.error());
  }
  return {};
}

void LupaShared::lupa_stop() {
  std::lock_guard lock(overlay_mu_);
  if (!lupa_overlay_window && !starting_generation_) return;
  ++lupa_generation;
  if (lupa_overlay_window) lupa_overlay_window->request_close();
  starting_generation_.reset();
}

void LupaShared::emit_state(const shell::AppPtr& app, bool on) {
  if (app)
    app->emit_to(lupa_target_label(), events::kLupaState, records::reply_lupa_state_payload({on}));
}

void LupaShared::lupa_thread_main(LupaRequest request) {
  struct Finished {
    std::atomic<std::uint32_t>& running;
    ~Finished() { --running; }
  } finished{running_};
  LupaSession session;
  session.shared = this;
  session.lupa_app_handle = std::move(request.app);
  session.lupa_exclusion_rect = request.exclusion;
  session.lupa_once = request.once;
  session.generation = request.generation;
  session.lupa_deadline_ms = clock_() + kSessionLifetimeMs;
  // A caller that left nothing out (an empty rectangle) asked for no hole to follow.
  if (!request.exclusion.empty() && !request.caller_label.empty() && session.lupa_app_handle) {
    for (const shell::WindowInfo& w : session.lupa_app_handle->windows()) {
      if (w.label == request.caller_label) session.lupa_caller_window = w.native_id;
    }
  }

  std::unique_ptr<LupaBackend> backend = backends_ ? backends_() : nullptr;
  std::shared_ptr<LupaOverlay> overlay = backend ? backend->open(session) : nullptr;

  bool current = false;
  {
    std::lock_guard lock(overlay_mu_);
    if (starting_generation_ == session.generation) starting_generation_.reset();
    current = lupa_generation.load() == session.generation;
    if (current && overlay) lupa_overlay_window = overlay;
  }
  if (!overlay) {
    // Nothing to wait for: the session ends by itself at once.
    if (current) emit_state(session.lupa_app_handle, false);
    return;
  }
  if (!current) {
    // Replaced or stopped before its overlay could be reached: close without a word instead of
    // catching clicks on the whole desktop until the deadline.
    backend->close();
    return;
  }

  // A stop or a newer start may have come since the overlay was stored; its "on" would then
  // reach the target after the request that ended it.
  if (lupa_generation.load() == session.generation) {
    emit_state(session.lupa_app_handle, true);
  }
  backend->run(session);
  {
    std::lock_guard lock(overlay_mu_);
    if (lupa_overlay_window == overlay) lupa_overlay_window.reset();
  }
  if (lupa_generation.load() == session.generation) emit_state(session.lupa_app_handle, false);
}

}  // namespace mirvane::desktop::lupa
