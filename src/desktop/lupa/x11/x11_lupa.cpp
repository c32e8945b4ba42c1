#include "desktop/lupa/x11/x11_lupa.h"

#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <limits>
#include <string>

#include "desktop/x11/error_trap.h"

namespace mirvane::desktop::lupa::x11 {
namespace {

using desktop::x11::trap_errors;
using desktop::x11::trapped_error_count;
using desktop::x11::untrap_errors;

constexpr auto kRenderPeriod = std::chrono::milliseconds(16);
constexpr auto kDeadlinePeriod = std::chrono::milliseconds(1000);
constexpr int kHiddenPos = -1000;

class EventFdOverlay : public LupaOverlay {
 public:
  explicit EventFdOverlay(int fd) : fd_(fd) {}
  ~EventFdOverlay() override { ::close(fd_); }
  void request_close() override {
    const std::uint64_t one = 1;
    // A full counter already holds a request; nothing more is needed.
    [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

void set_names(Display* dpy, Window w, const char* title, const char* cls) {
  XStoreName(dpy, w, title);
  XClassHint hint;
  std::string res_name = "lupa", res_class = cls;
  hint.res_name = res_name.data();
  hint.res_class = res_class.data();
  XSetClassHint(dpy, w, &hint);
}

std::uint32_t scale_channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long max = mask >> shift;
  const unsigned long v = (pixel & mask) >> shift;
  return static_cast<std::uint32_t>(max == 255 ? v : v * 255 / max);
}

}  // namespace

X11Lupa::X11Lupa(WallClock clock) : clock_(std::move(clock)) {}

X11Lupa::~X11Lupa() { close(); }

std::shared_ptr<LupaOverlay> X11Lupa::open(LupaSession& session) {
  XInitThreads();
  dpy_ = XOpenDisplay(nullptr);
  if (!dpy_) return nullptr;
  trap_errors(dpy_);
  screen_ = DefaultScreen(dpy_);
  root_ = RootWindow(dpy_, screen_);
  Visual* root_visual = DefaultVisual(dpy_, screen_);
  red_mask_ = root_visual->red_mask;
  green_mask_ = root_visual->green_mask;
  blue_mask_ = root_visual->blue_mask;
  int shape_event = 0, shape_error = 0;
  have_shape_ = XShapeQueryExtension(dpy_, &shape_event, &shape_error);
  read_screen_layout();

  close_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (close_fd_ < 0) {
    close();
    return nullptr;
  }
  overlay_handle_ = std::make_shared<EventFdOverlay>(close_fd_);

  if (!create_lens()) destroy_lens();

  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.event_mask = ButtonPressMask | KeyPressMask;
  cursor_ = XCreateFontCursor(dpy_, XC_left_ptr);
  attrs.cursor = cursor_;
  const std::uint64_t errors_before = trapped_error_count(dpy_);
  overlay_ = XCreateWindow(dpy_, root_, area_.x, area_.y, std::max(area_.width, 1),
                           std::max(area_.height, 1), 0, 0, InputOnly, CopyFromParent,
                           CWOverrideRedirect | CWEventMask | CWCursor, &attrs);
  set_names(dpy_, overlay_, "caza", "mv_overlay_v2");
  cut_overlay(session.lupa_exclusion_rect);
  XMapRaised(dpy_, overlay_);
  if (lens_) {
    XWindowChanges below{};
    below.sibling = overlay_;
    below.stack_mode = Below;
    XConfigureWindow(dpy_, lens_, CWSibling | CWStackMode, &below);
  }
  XSync(dpy_, False);
  if (trapped_error_count(dpy_) != errors_before) {
    close();
    return nullptr;
  }
  if (session.lupa_caller_window != 0) {
    caller_ = static_cast<Window>(session.lupa_caller_window);
    // Watched before it is read, so that no change between the read and the watch goes unseen;
    // the rectangle the caller sent may be older than the window already (its page grew it
    // while the call was on its way).
    XSelectInput(dpy_, caller_, StructureNotifyMask);
    // A sync grab: the pointer stays frozen at each press until the press is judged, so a press
    // that belongs to the caller can still be replayed to it.
    XGrabButton(dpy_, AnyButton, AnyModifier, overlay_, False, ButtonPressMask, GrabModeSync,
                GrabModeAsync, None, None);
    grabbed_ = true;
    follow_caller(session);
  }
  return overlay_handle_;
}

void X11Lupa::cut_overlay(const Rect& exclusion) {
  if (!have_shape_ || !overlay_) return;
  std::vector<XRectangle> rects;
  for (const Rect& r : overlay_input_region(exclusion, area_)) {
    rects.push_back({static_cast<short>(r.left), static_cast<short>(r.top),
                     static_cast<unsigned short>(r.right - r.left),
                     static_cast<unsigned short>(r.bottom - r.top)});
  }
  // The input region decides where the overlay catches clicks; the bounding one is set too
  // because servers before SHAPE 1.1 know no input region.
  XShapeCombineRectangles(dpy_, overlay_, ShapeBounding, 0, 0, rects.data(),
                          static_cast<int>(rects.size()), ShapeSet, YXBanded);
  XShapeCombineRectangles(dpy_, overlay_, ShapeInput, 0, 0, rects.data(),
                          static_cast<int>(rects.size()), ShapeSet, YXBanded);
}

std::optional<Rect> X11Lupa::read_caller() {
  if (!caller_) return std::nullopt;
  const std::uint64_t errors_before = trapped_error_count(dpy_);
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(dpy_, caller_, &attrs) ||
      trapped_error_count(dpy_) != errors_before) {
    caller_ = 0;  // gone for good
    caller_frame_ = 0;
    return std::nullopt;
  }
  if (attrs.map_state != IsViewable) return std::nullopt;
  // The frame is what the user sees of the window and what its outer rectangle measures.
  Window top = caller_;
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy_, top, &root, &parent, &children, &count)) return std::nullopt;
    if (children) XFree(children);
    if (parent == 0 || parent == root_) break;
    top = parent;
  }
  if (top != caller_frame_) {
    // A new frame (the window was mapped again) is watched before its place is read.
    if (top != caller_) XSelectInput(dpy_, top, StructureNotifyMask);
    caller_frame_ = top;
  }
  Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!XGetGeometry(dpy_, top, &root, &x, &y, &w, &h, &border, &depth)) return std::nullopt;
  auto edge = [border](int from, unsigned size) {
    const std::int64_t v = std::int64_t{from} + size + 2 * std::int64_t{border};
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(v, std::numeric_limits<std::int32_t>::max()));
  };
  return Rect{x, y, edge(x, w), edge(y, h)};
}

void X11Lupa::follow_caller(LupaSession& session) {
  if (!caller_) return;
  const std::optional<Rect> seen = read_caller();
  if (!caller_) session.lupa_caller_window = 0;
  if (lupa_follow_caller(session, seen)) cut_overlay(session.lupa_exclusion_rect);
}

bool X11Lupa::create_lens() {
  const std::uint64_t errors_before = trapped_error_count(dpy_);
  XVisualInfo info{};
  const bool argb = XMatchVisualInfo(dpy_, screen_, 32, TrueColor, &info) != 0;
  Visual* visual = argb ? info.visual : DefaultVisual(dpy_, screen_);
  const int depth = argb ? 32 : DefaultDepth(dpy_, screen_);
  // The surface is written as 0xAARRGGBB words; any other layout gets no lens.
  if (visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
      visual->blue_mask != 0xFF) {
    return false;
  }

  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.event_mask = ExposureMask;
  attrs.border_pixel = 0;
  attrs.background_pixel = 0;
  unsigned long mask = CWOverrideRedirect | CWEventMask | CWBorderPixel | CWBackPixel;
  if (argb) {
    colormap_ = XCreateColormap(dpy_, root_, visual, AllocNone);
    attrs.colormap = colormap_;
    mask |= CWColormap;
  }
  lens_ = XCreateWindow(dpy_, root_, kHiddenPos, kHiddenPos, kLensSurfaceSide, kLensSurfaceSide,
                        0, depth, InputOutput, visual, mask, &attrs);
  set_names(dpy_, lens_, "lupa", "mv_lens_v2");
  if (have_shape_) {
    // Clicks pass through the lens to the overlay or whatever lies below.
    XShapeCombineRectangles(dpy_, lens_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  }
  gc_ = XCreateGC(dpy_, lens_, 0, nullptr);

  surface_ = std::make_unique<LensSurface>();
  image_ = XCreateImage(dpy_, visual, depth, ZPixmap, 0,
                        reinterpret_cast<char*>(const_cast<std::uint32_t*>(surface_->pixels())),
                        kLensSurfaceSide, kLensSurfaceSide, 32,
                        LensSurface::kStride * 4);
  if (!image_ || image_->bits_per_pixel != 32) return false;
  // The surface holds native-order words; Xlib swaps them when the server wants the other order.
  image_->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, screen_).ptr;
  const std::string cm_name = "_NET_WM_CM_S" + std::string(digits, end);
  const bool composited =
      XGetSelectionOwner(dpy_, XInternAtom(dpy_, cm_name.c_str(), False)) != None;
  shaped_lens_ = !argb || !composited;

  XSync(dpy_, False);
  return lens_ != 0 && trapped_error_count(dpy_) == errors_before;
}

void X11Lupa::destroy_lens() {
  if (image_) {
    image_->data = nullptr;  // the pixels belong to the surface
    XDestroyImage(image_);
    image_ = nullptr;
  }
  if (gc_) {
    XFreeGC(dpy_, gc_);
    gc_ = nullptr;
  }
  if (lens_) {
    XDestroyWindow(dpy_, lens_);
    lens_ = 0;
  }
  if (colormap_) {
    XFreeColormap(dpy_, colormap_);
    colormap_ = 0;
  }
  surface_.reset();
  lens_mapped_ = false;
}

void X11Lupa::close() {
  if (!dpy_) return;
  destroy_lens();
  if (overlay_) {
    XDestroyWindow(dpy_, overlay_);
    overlay_ = 0;
  }
  if (cursor_) {
    XFreeCursor(dpy_, cursor_);
    cursor_ = 0;
  }
  // The server forgets the watches on the caller and its frame with the connection.
  caller_ = 0;
  caller_frame_ = 0;
  grabbed_ = false;
  XSync(dpy_, False);
  untrap_errors(dpy_);
  XCloseDisplay(dpy_);
  dpy_ = nullptr;
  // The eventfd lives on in the handle until no other thread holds it.
  overlay_handle_.reset();
  close_fd_ = -1;
}

void X11Lupa::read_screen_layout() {
  area_ = {0, 0, DisplayWidth(dpy_, screen_), DisplayHeight(dpy_, screen_)};
  monitors_.clear();
  int event_base = 0, error_base = 0;
  if (!XRRQueryExtension(dpy_, &event_base, &error_base)) return;
  int count = 0;
  XRRMonitorInfo* info = XRRGetMonitors(dpy_, root_, True, &count);
  for (int i = 0; info && i < count; ++i) {
    monitors_.push_back({info[i].x, info[i].y, info[i].x + info[i].width,
                         info[i].y + info[i].height});
  }
  if (info) XRRFreeMonitors(info);
}

std::uint32_t X11Lupa::to_rgb(unsigned long pixel) const {
  return (scale_channel(pixel, red_mask_) << 16) | (scale_channel(pixel, green_mask_) << 8) |
         scale_channel(pixel, blue_mask_);
}

bool X11Lupa::capture(const Rect& area, std::vector<std::uint32_t>& out) {
  const std::int32_t w = area.right - area.left, h = area.bottom - area.top;
  out.assign(static_cast<std::size_t>(w) * h, kColourBackground);
  // X refuses reads that leave the root window: read only the part inside it.
  const Rect clip{std::max(area.left, area_.x), std::max(area.top, area_.y),
                  std::min(area.right, area_.x + area_.width),
                  std::min(area.bottom, area_.y + area_.height)};
  if (clip.empty()) return false;
  XImage* img = XGetImage(dpy_, root_, clip.left, clip.top,
                          static_cast<unsigned>(clip.right - clip.left),
                          static_cast<unsigned>(clip.bottom - clip.top), AllPlanes, ZPixmap);
  if (!img) return false;
  for (std::int32_t y = clip.top; y < clip.bottom; ++y) {
    for (std::int32_t x = clip.left; x < clip.right; ++x) {
      out[static_cast<std::size_t>(y - area.top) * w + (x - area.left)] =
          to_rgb(XGetPixel(img, x - clip.left, y - clip.top));
    }
  }
  XDestroyImage(img);
  return true;
}

std::optional<std::uint32_t> X11Lupa::sample_screen_pixel(std::int32_t x, std::int32_t y) {
  if (!area_.rect().contains({x, y})) return std::nullopt;
  if (lens_mapped_ && lens_rect_.contains({x, y})) {
    move_lens({kHiddenPos, kHiddenPos, kHiddenPos + 1, kHiddenPos + 1});
  }
  std::vector<std::uint32_t> one;
  if (!capture({x, y, x + 1, y + 1}, one)) return std::nullopt;
  return one[0];
}

void X11Lupa::move_lens(const Rect& to) {
  XMoveWindow(dpy_, lens_, to.left, to.top);
  lens_rect_ = {to.left, to.top, to.left + (lens_rect_.right - lens_rect_.left),
                to.top + (lens_rect_.bottom - lens_rect_.top)};
}

void X11Lupa::apply_lens_shape(std::int32_t zoom) {
  if (!shaped_lens_ || !have_shape_ || shape_q_ == zoom) return;
  shape_q_ = zoom;
  std::vector<XRectangle> rects;
  for (const Rect& r : surface_->opaque_shape(zoom)) {
    rects.push_back({static_cast<short>(r.left), static_cast<short>(r.top),
                     static_cast<unsigned short>(r.right - r.left),
                     static_cast<unsigned short>(r.bottom - r.top)});
  }
  XShapeCombineRectangles(dpy_, lens_, ShapeBounding, 0, 0, rects.data(),
                          static_cast<int>(rects.size()), ShapeSet, YXBanded);
}

void X11Lupa::render_step(LupaSession& session) {
  if (!lens_ || !surface_) return;
  const std::uint64_t now = clock_();
  Window root_ret = 0, child_ret = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int buttons = 0;
  Point cursor = session.lupa_last_cursor.value_or(Point{});
  if (XQueryPointer(dpy_, root_, &root_ret, &child_ret, &rx, &ry, &wx, &wy, &buttons)) {
    cursor = {rx, ry};
  }
  const std::int32_t zoom = session.shared ? session.shared->lupa_zoom.load() : kZoomMin;
  const RenderPlan plan =
      plan_render_step(session, cursor, now, zoom, area_, monitors_);
  if (plan.hide) {
    if (lens_mapped_) {
      XUnmapWindow(dpy_, lens_);
      lens_mapped_ = false;
    }
    return;
  }

  const Rect sampled = plan.sampled();
  const Rect target = plan.lens_rect();
  const bool target_overlaps = target.overlaps(sampled);
  if (lens_mapped_ && lens_rect_.overlaps(sampled)) {
    // The screen read would see the lens itself: move it out of the way first.
    move_lens(target_overlaps ? Rect{kHiddenPos, kHiddenPos, kHiddenPos + 1, kHiddenPos + 1}
                              : target);
  }
  const bool read = capture(sampled, source_);
  const LensGeometry& g = plan.geometry;
  LensFrame frame;
  frame.zoom = zoom;
  frame.once = session.lupa_once;
  frame.flash = session.flashing(now);
  if (read) frame.swatch = source_[static_cast<std::size_t>(g.r) * g.s + g.r];
  surface_->draw(frame, source_);

  apply_lens_shape(zoom);
  if (lens_rect_ != target) {
    XMoveResizeWindow(dpy_, lens_, target.left, target.top, static_cast<unsigned>(g.q),
                      static_cast<unsigned>(g.q));
    lens_rect_ = target;
  }
  if (!lens_mapped_) {
    XMapWindow(dpy_, lens_);
    lens_mapped_ = true;
  }
  XPutImage(dpy_, lens_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(g.q),
            static_cast<unsigned>(g.q));
}

void X11Lupa::keep_on_top() {
  // Override-redirect windows are not restacked by the window manager, but windows it raises
  // can still end up above them.
  XRaiseWindow(dpy_, overlay_);
  if (lens_) {
    XWindowChanges below{};
    below.sibling = overlay_;
    below.stack_mode = Below;
    XConfigureWindow(dpy_, lens_, CWSibling | CWStackMode, &below);
  }
}

void X11Lupa::handle_event(LupaSession& session, XEvent& event, bool& quit) {
  switch (event.type) {
    case ButtonPress: {
      if (event.xbutton.window != overlay_) break;
      if (grabbed_) {
        // Judged against the caller's window as it lies now, not as the region was last cut.
        follow_caller(session);
        if (lupa_press_is_callers(session, {event.xbutton.x_root, event.xbutton.y_root})) {
          // The region is cut again by now (requests run in order), so the replayed press
          // reaches the caller's window under it; the keyboard stays where it was.
          XAllowEvents(dpy_, ReplayPointer, event.xbutton.time);
          XFlush(dpy_);
          break;
        }
        XAllowEvents(dpy_, AsyncPointer, event.xbutton.time);
        XFlush(dpy_);
      }
      // The click makes the overlay the keyboard's window, so Escape reaches it.
      XSetInputFocus(dpy_, overlay_, RevertToPointerRoot, event.xbutton.time);
      const unsigned button = event.xbutton.button;
      if (button == Button1) {
        const auto rgb = sample_screen_pixel(event.xbutton.x_root, event.xbutton.y_root);
        if (lupa_pick_color(session, rgb, clock_())) quit = true;
      } else if (button == Button4 || button == Button5) {
        if (session.shared) {
          auto& zoom = session.shared->lupa_zoom;
          zoom.store(wheel_zoom(zoom.load(), button == Button4 ? 120 : -120));
        }
      }
      break;
    }
    case KeyPress:
      if (event.xkey.window == overlay_ && XLookupKeysym(&event.xkey, 0) == XK_Escape) {
        quit = true;
      }
      break;
    case ConfigureNotify:
    case MapNotify:
    case UnmapNotify:
    case ReparentNotify:
    case DestroyNotify:
      // Only the caller's window and its frame are watched for these.
      caller_changed_ = true;
      break;
    case Expose:
      if (event.xexpose.window == lens_ && lens_mapped_ && event.xexpose.count == 0) {
        const std::int32_t q = lens_rect_.right - lens_rect_.left;
        XPutImage(dpy_, lens_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(q),
                  static_cast<unsigned>(q));
      }
      break;
    default:
      break;
  }
}

void X11Lupa::run(LupaSession& session) {
  using Clock = std::chrono::steady_clock;
  auto next_render = Clock::now();
  auto next_check = Clock::now() + kDeadlinePeriod;
  bool quit = false;
  const int xfd = ConnectionNumber(dpy_);
  while (!quit) {
    while (!quit && XPending(dpy_) > 0) {
      XEvent event;
      XNextEvent(dpy_, &event);
      handle_event(session, event, quit);
    }
    if (quit) break;
    if (caller_changed_) {
      // Once for all the events read: a drag brings a stream of them.
      caller_changed_ = false;
      follow_caller(session);
    }
    auto now = Clock::now();
    if (now >= next_check) {
      next_check = now + kDeadlinePeriod;
      if (deadline_passed(session.lupa_deadline_ms, clock_())) break;
      read_screen_layout();
      keep_on_top();
    }
    if (now >= next_render) {
      render_step(session);
      next_render += kRenderPeriod;
      if (next_render <= now) next_render = now + kRenderPeriod;
    }
    XFlush(dpy_);
    if (XPending(dpy_) > 0) continue;
    now = Clock::now();
    const auto wake = std::min(next_render, next_check);
    const int timeout_ms =
        wake <= now ? 0
                    : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wake - now)
                                           .count());
    pollfd fds[2] = {{xfd, POLLIN, 0}, {close_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout_ms);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && (fds[1].revents & POLLIN)) break;  // asked to close
    if (ready > 0 && (fds[0].revents & (POLLERR | POLLHUP))) break;
  }
  close();
}

}  // namespace mirvane::desktop::lupa::x11
