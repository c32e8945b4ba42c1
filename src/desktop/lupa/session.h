// Magnifier sessions: the process-wide values every session shares (the open overlay, the
// generation counter, the target label, the zoom), the start and stop operations, and the life of
// one session on its own thread, independent of the windowing system. A session's windows come
// from a LupaBackend (the X11 executor, or a fake in tests).
//
// A session owns one generation number. Every start and every request to close an open overlay
// advances the shared counter; a session that finds the counter moved past its number has been
// replaced or stopped and ends without a word. Only a session that ends by itself (Escape, a
// one-shot pick, the deadline, its windows failing) tells the target "lupa-state" false.
//
// Threads: `start` and `stop` run on task threads and may overlap; each session runs on its own
// thread. The locks are held only for short steps, never two at once, never while emitting.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "common/result.h"
#include "desktop/lupa/geometry.h"
#include "shell/app.h"

namespace mirvane::desktop::lupa {

inline constexpr const char* kDefaultTargetLabel = "recolector";
inline constexpr const char* kThreadErrorPrefix = "lupa: no se pudo crear el hilo: ";

using WallClock = std::function<std::uint64_t()>;

// The part of an open session another thread may touch: a request to close it. Safe from any
// thread, any number of times, also after the session has ended.
class LupaOverlay {
 public:
  virtual ~LupaOverlay() = default;
  virtual void request_close() = 0;
};

// What a start hands to the new session.
struct LupaRequest {
  shell::AppPtr app;
  Rect exclusion;  // the caller's window: (x, y, x + w, y + h)
  bool once = false;
  std::uint32_t generation = 0;
  // The label the caller named as its own (`target`), whose window the hole follows; empty:
  // none was named, and the rectangle stays as given.
  std::string caller_label;
};

class LupaShared;

// The state of one session, owned by its thread; nothing of it is shared with another session.
struct LupaSession {
  LupaShared* shared = nullptr;
  shell::AppPtr lupa_app_handle;
  Rect lupa_exclusion_rect;
  bool lupa_once = false;
  std::uint32_t generation = 0;
  std::uint64_t lupa_deadline_ms = 0;
  std::uint64_t lupa_flash_until_ms = 0;  // 0: no flash yet
  PointerSample lupa_pointer_sample;
  std::optional<Point> lupa_last_cursor;
  std::optional<Point> lupa_last_point;
  // The caller's X window, whose place on the screen the exclusion follows while the session
  // runs (its page grows and shrinks it, its handle moves it); 0: the rectangle stays as given.
  std::uint64_t lupa_caller_window = 0;

  bool flashing(std::uint64_t now_ms) const { return now_ms < lupa_flash_until_ms; }
};

// The caller's window as the executor sees it now (none: it is not on the screen) becomes the
// exclusion, so that every visible part of it takes its own clicks and the lens hides near it.
// True when the exclusion changed and the overlay's region must be cut again.
bool lupa_follow_caller(LupaSession& session, std::optional<Rect> seen);

// Whether a press on the overlay at `p` belongs to the caller's window rather than to the
// desktop: the window lies there by now (it grew or moved under the overlay before its region
// was cut again), so the press must reach it and never become a pick of the window itself.
bool lupa_press_is_callers(const LupaSession& session, Point p);

// A pick of the colour `rgb` at time `now` (none: nothing could be read, and nothing happens):
// starts the flash and sends "lupa-capture" to the target. Returns true when the session must now
// close because it is one-shot.
bool lupa_pick_color(LupaSession& session, std::optional<std::uint32_t> rgb,
                     std::uint64_t now_ms);

// One render step's decisions, before anything is drawn.
struct RenderPlan {
  bool hide = false;    // the point is near the caller: hide the lens, draw nothing
  Point point;          // the point the lens follows
  Point centre;         // the point clamped to the screen: the centre of the sampled square
  LensGeometry geometry{};
  Point lens_origin;    // top-left corner of the lens window
  Rect sampled() const {
    return {centre.x - geometry.r, centre.y - geometry.r, centre.x + geometry.r + 1,
            centre.y + geometry.r + 1};
  }
  Rect lens_rect() const {
    return {lens_origin.x, lens_origin.y, lens_origin.x + geometry.q,
            lens_origin.y + geometry.q};
  }
};
RenderPlan plan_render_step(LupaSession& session, Point cursor, std::uint64_t now_ms,
                            std::int32_t zoom, const ScreenArea& screen,
                            std::span<const Rect> monitors);

// The windowing side of one session, used on the session's thread only.
class LupaBackend {
 public:
  virtual ~LupaBackend() = default;
  // Creates the overlay and the (hidden) lens. Null when the overlay cannot be made; a missing
  // lens is not a failure (the session then picks without drawing).
  virtual std::shared_ptr<LupaOverlay> open(LupaSession& session) = 0;
  // Runs the session until its overlay goes (Escape, the deadline, a one-shot pick, a close
  // request), then destroys its windows.
  virtual void run(LupaSession& session) = 0;
  // Destroys the windows of a session that closes before it runs.
  virtual void close() = 0;
};

// Starts a detached thread named "lupa" running `body`. Error: the system's text.
using LupaLauncher = std::function<Result<void>(std::function<void()> body)>;
// Makes the backend for one session, on the session's thread.
using BackendFactory = std::function<std::unique_ptr<LupaBackend>()>;

// The process-wide magnifier values and the operations on them. One instance serves the program
// (see lupa.h); tests make their own with a fake backend.
class LupaShared {
 public:
  LupaShared(LupaLauncher launcher, BackendFactory backends, WallClock clock);

  // Body of `lupa_start`: asks the open session, if any, to close, takes `target` (absent or
  // empty: "recolector") as the label of the events, and starts a new session on its own thread.
  // Returns once the thread is started, before its windows exist. Error: "lupa: no se pudo crear
  // el hilo: " and the system's text (the old session was already asked to close and the label
  // replaced).
  Result<void> lupa_start(shell::AppPtr app, std::int32_t x, std::int32_t y, std::int32_t w,
                          std::int32_t h, bool once, std::optional<std::string> target);
  // Body of `lupa_stop`: asks the open (or starting) session to close; it then sends nothing.
  void lupa_stop();

  // The label that receives the events, read at the moment of each emit.
  std::string lupa_target_label() const;
  std::uint32_t generation() const { return lupa_generation.load(); }
  // Session threads that have not finished yet (their last event, if any, is sent).
  std::uint32_t running_sessions() const { return running_.load(); }
  const WallClock& clock() const { return clock_; }

  // The body of the session thread.
  void lupa_thread_main(LupaRequest request);

  // The lens zoom in percent, kept across sessions.
  std::atomic<std::int32_t> lupa_zoom{kZoomMin};

 private:
  void emit_state(const shell::AppPtr& app, bool on);

  LupaLauncher launcher_;
  BackendFactory backends_;
  WallClock clock_;

  std::mutex overlay_mu_;
  std::shared_ptr<LupaOverlay> lupa_overlay_window;  // guarded by overlay_mu_
  // The newest session whose thread runs but whose overlay is not stored yet, so that
  // a stop in that gap still reaches it. Guarded by overlay_mu_.
  std::optional<std::uint32_t> starting_generation_;

  std::atomic<std::uint32_t> lupa_generation{0};
  std::atomic<std::uint32_t> running_{0};

  mutable std::mutex label_mu_;
  std::string lupa_target_label_slot;  // guarded by label_mu_
};

}  // namespace mirvane::desktop::lupa
