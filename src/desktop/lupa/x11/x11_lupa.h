// The magnifier's X11 executor: one session's windows, screen reads and event loop, on the
// session's own thread ("lupa") and its own X connection.
//
// Implements:
// - the overlay: an override-redirect InputOnly window over the whole root window (WM_NAME "caza",
//   class "mv_overlay_v2", arrow cursor) whose XShape input region leaves the caller's rectangle
//   out, so clicks there reach the caller's window; the region follows the caller's window
//   (its frame, as the window manager placed it) whenever it grows, shrinks, moves, hides or
//   goes, told by the server's structure events on the window and its frame;
// - a press on the overlay where the caller's window lies by now (it grew or moved before the
//   region was cut again) is no pick: the overlay's button grab freezes the pointer at the
//   press, the region is cut again, and the press is replayed to the window now under it;
// - the lens: an override-redirect 32-bit ARGB window (WM_NAME "lupa", class "mv_lens_v2") that
//   takes no input, created hidden at (-1000, -1000); without a compositor (no owner of
//   _NET_WM_CM_Sn) or without a 32-bit visual its bounding shape is the opaque disc;
// - the render step every 16 ms: pointer from XQueryPointer, screen read with XGetImage clipped
//   to the root window, drawing by LensSurface, XPutImage; the deadline check every second;
// - button 1 picks at the pointer, buttons 4 and 5 are wheel notches of +120 and -120; a click
//   on the overlay gives it the keyboard focus, after which Escape ends the session;
// - close requests from other threads through an eventfd polled with the X connection.
//
// Cannot on X11:
// - keep its own windows out of screen reads: X has no such exclusion. Before each read the lens
//   is moved off the sampled area when it overlaps it. A user can still see, for one frame after
//   such a move, the sampled area as the server left it before the window below has repainted
//   (its background, or stale content under a compositor).
// - tell pen and touch from the mouse without XInput2: they arrive as the core pointer, so the
//   pen sample of the portable point choice stays empty and the cursor position serves.
// - leave the caller's window clickable on a server without the SHAPE extension: the overlay
//   then covers it too (every X server of our desktops has SHAPE).
// - survive the loss of the X server: Xlib ends the program on a broken connection.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/lupa/geometry.h"
#include "desktop/lupa/lens_raster.h"
#include "desktop/lupa/session.h"

namespace mirvane::desktop::lupa::x11 {

// Starts `body` on a detached thread named "lupa". Error: the system's text.
Result<void> launch_lupa_thread(std::function<void()> body);

class X11Lupa : public LupaBackend {
 public:
  explicit X11Lupa(WallClock clock);
  ~X11Lupa() override;

  std::shared_ptr<LupaOverlay> open(LupaSession& session) override;
  void run(LupaSession& session) override;
  void close() override;

  // One render step, as the 16 ms timer runs it. Public for the benchmark.
  void render_step(LupaSession& session);
  bool has_lens() const { return lens_ != 0; }
  Display* display() const { return dpy_; }

 private:
  bool create_lens();
  void destroy_lens();
  void read_screen_layout();
  void apply_lens_shape(std::int32_t q);
  void move_lens(const Rect& to);
  std::optional<std::uint32_t> sample_screen_pixel(std::int32_t x, std::int32_t y);
  bool capture(const Rect& area, std::vector<std::uint32_t>& out);
  std::uint32_t to_rgb(unsigned long pixel) const;
  void handle_event(LupaSession& session, XEvent& event, bool& quit);
  void cut_overlay(const Rect& exclusion);
  std::optional<Rect> read_caller();
  void follow_caller(LupaSession& session);
  void keep_on_top();

  WallClock clock_;
  Display* dpy_ = nullptr;
  int screen_ = 0;
  Window root_ = 0;
  ScreenArea area_;
  std::vector<Rect> monitors_;
  bool have_shape_ = false;
  int close_fd_ = -1;
  std::shared_ptr<LupaOverlay> overlay_handle_;

  Window overlay_ = 0;
  Cursor cursor_ = 0;

  // The caller's window and the window manager's frame around it (the root's child that holds
  // it; the window itself when unmanaged), both watched for structure events; 0: none.
  Window caller_ = 0;
  Window caller_frame_ = 0;
  bool caller_changed_ = false;  // a structure event came since the region was last cut
  bool grabbed_ = false;         // the overlay's sync button grab is set

  Window lens_ = 0;
  Colormap colormap_ = 0;
  GC gc_ = nullptr;
  XImage* image_ = nullptr;
  bool shaped_lens_ = false;  // the lens needs a bounding shape (no alpha blending)
  bool lens_mapped_ = false;
  Rect lens_rect_{-1000, -1000, -1000 + kLensSurfaceSide, -1000 + kLensSurfaceSide};
  std::int32_t shape_q_ = 0;
  std::unique_ptr<LensSurface> surface_;
  std::vector<std::uint32_t> source_;

  // Root pixel layout, for turning read pixels into 0xRRGGBB.
  unsigned long red_mask_ = 0, green_mask_ = 0, blue_mask_ = 0;
};

}  // namespace mirvane::desktop::lupa::x11
