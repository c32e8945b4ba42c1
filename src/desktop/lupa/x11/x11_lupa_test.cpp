// The magnifier on a real X server (the desktop harness): picks from a painted window, clicks
// that pass through the caller's rectangle, a hole that follows the caller's window, Escape, a
// silent stop, the deadline and starts at the screen edge.
// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "desktop/lupa/lupa.h"
#include "desktop/lupa/x11/x11_lupa.h"
#include "desktop/x11/error_trap.h"
#include "shell/testing/fake_app.h"

namespace mirvane::desktop::lupa {
namespace {

using shell::testing::FakeApp;
using shell::testing::SentEvent;
using namespace std::chrono_literals;

const SentEvent kOn{"palette", "lupa-state", "{\"on\":true}"};
const SentEvent kOff{"palette", "lupa-state", "{\"on\":false}"};

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds deadline = 5s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return pred();
}

// True when a thread of this process carries the name.
bool thread_named(const std::string& name) {
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return false;
  bool found = false;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string line;
    if (std::getline(comm, line) && line == name) found = true;
  }
  closedir(dir);
  return found;
}

struct WindowState {
  int x = 0, y = 0, width = 0, height = 0;
  bool viewable = false;
};

class MagnifierOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr) << "no X display: run under tests/harness/session.sh";
    root_ = DefaultRootWindow(dpy_);
    errors_before_ = desktop::x11::trapped_error_total();
  }
  void TearDown() override {
    lupa_stop();
    EXPECT_TRUE(eventually([] { return lupa_shared().running_sessions() == 0; }));
    for (Window w : windows_) XDestroyWindow(dpy_, w);
    if (dpy_) XCloseDisplay(dpy_);
  }

  // An unmanaged window filled with `rgb`, mapped and on screen.
  Window paint(int x, int y, int w, int h, unsigned long rgb, long events = 0) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = rgb;
    a.event_mask = events | StructureNotifyMask;
    Window win = XCreateWindow(dpy_, root_, x, y, w, h, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
    XMapRaised(dpy_, win);
    XSync(dpy_, False);
    windows_.push_back(win);
    EXPECT_TRUE(eventually([&] { return state(win).viewable; }));
    return win;
  }

  WindowState state(Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy_, w, &a)) return {};
    return {a.x, a.y, a.width, a.height, a.map_state == IsViewable};
  }

  // The magnifier's window of this class, if it exists.
  std::optional<Window> find(const char* cls) {
    Window r = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    std::optional<Window> found;
    if (!XQueryTree(dpy_, root_, &r, &parent, &children, &n)) return found;
    for (unsigned i = 0; i < n && !found; ++i) {
      XClassHint hint{};
      if (XGetClassHint(dpy_, children[i], &hint)) {
        if (hint.res_class && std::string(hint.res_class) == cls) found = children[i];
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
    }
    if (children) XFree(children);
    return found;
  }

  void move_to(int x, int y) {
    XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
    XSync(dpy_, False);
  }
  void click(unsigned button = 1) {
    XTestFakeButtonEvent(dpy_, button, True, CurrentTime);
    XTestFakeButtonEvent(dpy_, button, False, CurrentTime);
    XSync(dpy_, False);
  }
  void press_escape() {
    const KeyCode code = XKeysymToKeycode(dpy_, XK_Escape);
    XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
    XSync(dpy_, False);
  }

  // Waits for the lens to stand at (x, y) with side q.
  bool lens_at(int x, int y, int q) {
    return eventually([&] {
      auto lens = find("mv_lens_v2");
      if (!lens) return false;
      const WindowState s = state(*lens);
      return s.viewable && s.x == x && s.y == y && s.width == q && s.height == q;
    });
  }

  // Whether the overlay catches input at the screen point (the overlay lies at the root's origin).
  bool overlay_catches(int x, int y) {
    auto overlay = find("mv_overlay_v2");
    if (!overlay) return false;
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(dpy_, *overlay, ShapeInput, &count, &ordering);
    bool inside = false;
    for (int i = 0; i < count && !inside; ++i) {
      inside = x >= rects[i].x && x < rects[i].x + rects[i].width && y >= rects[i].y &&
               y < rects[i].y + rects[i].height;
    }
    if (rects) XFree(rects);
    return inside;
  }

  void start(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, bool once) {
    ASSERT_TRUE(lupa_start(app_, x, y, w, h, once, "palette").ok());
    ASSERT_TRUE(app_->wait_for_count(1));
    ASSERT_EQ(app_->events()[0], kOn);
    ASSERT_TRUE(eventually([&] { return find("mv_overlay_v2").has_value(); }));
  }

  Display* dpy_ = nullptr;
  Window root_ = 0;
  std::vector<Window> windows_;
  std::shared_ptr<FakeApp> app_ = std::make_shared<FakeApp>();
  std::uint64_t errors_before_ = 0;
};

TEST_F(MagnifierOnX, OneShotClickOnPaintedWindowSendsItsColourThenEnds) {
  paint(1200, 300, 200, 200, 0x0AABFF);
  move_to(1300, 400);
  start(100, 100, 300, 200, true);

  EXPECT_TRUE(thread_named("lupa"));
  // The lens sits 27 px right of and below the point and shows the colour in its centre cell.
  ASSERT_TRUE(lens_at(1327, 427, 148));
  auto lens = find("mv_lens_v2");
  ASSERT_TRUE(lens);
  ASSERT_TRUE(eventually([&] {
    XImage* img = XGetImage(dpy_, *lens, 72, 72, 1, 1, AllPlanes, ZPixmap);
    if (!img) return false;
    const unsigned long px = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return (px & 0xFFFFFF) == 0x0AABFF;
  }));

  click();
  ASSERT_TRUE(app_->wait_for_count(3));
  EXPECT_EQ(app_->events(),
            (std::vector<SentEvent>{kOn, {"palette", "lupa-capture", "{\"hex\":\"#0AABFF\"}"},
                                    kOff}));
  EXPECT_TRUE(eventually([&] { return !find("mv_overlay_v2") && !find("mv_lens_v2"); }));
  EXPECT_EQ(desktop::x11::trapped_error_total(), errors_before_);
}

TEST_F(MagnifierOnX, CallersRectangleStaysClickableAndEscapeEnds) {
  const Window caller = paint(100, 100, 300, 200, 0x202020, ButtonPressMask);
  paint(600, 100, 100, 100, 0xFF8000);
  paint(94, 100, 6, 200, 0x00FF00);  // a strip just left of the caller's window
  start(100, 100, 300, 200, false);

  // Inside the caller's rectangle the click reaches the caller, and nothing is picked.
  move_to(250, 200);
  click();
  XEvent ev;
  EXPECT_TRUE(eventually([&] { return XCheckWindowEvent(dpy_, caller, ButtonPressMask, &ev); }));

  // Outside it the overlay picks, continuously: two clicks, two captures; 3 px beside the
  // rectangle it picks too, although the lens is hidden there.
  move_to(650, 150);
  click();
  click();
  move_to(97, 150);
  click();
  ASSERT_TRUE(app_->wait_for_count(4));
  const SentEvent orange{"palette", "lupa-capture", "{\"hex\":\"#FF8000\"}"};
  const SentEvent green{"palette", "lupa-capture", "{\"hex\":\"#00FF00\"}"};
  EXPECT_EQ(app_->events(), (std::vector<SentEvent>{kOn, orange, orange, green}));

  // The click gave the overlay the keyboard: Escape ends the session by itself.
  press_escape();
  ASSERT_TRUE(app_->wait_for_count(5));
  EXPECT_EQ(app_->events().back(), kOff);
  EXPECT_TRUE(eventually([] { return lupa_shared().running_sessions() == 0; }));
}

TEST_F(MagnifierOnX, TheHoleFollowsTheCallersWindowAndAPressWhereItLiesNowIsItsOwn) {
  paint(60, 60, 900, 500, 0x336699);  // the desktop around the caller
  const Window caller = paint(100, 100, 300, 200, 0x141419, ButtonPressMask);
  app_->add_window("palette");
  app_->set_native_id("palette", caller);
  start(100, 100, 300, 200, false);
  XEvent ev;
  auto caller_pressed = [&] {
    return eventually([&] { return XCheckWindowEvent(dpy_, caller, ButtonPressMask, &ev) != 0; });
  };

  // Grown under the overlay and pressed there while the server serves this client alone, so the
  // magnifier cannot have cut its region again before the press: the press still reaches the
  // window, and its own colour is not picked.
  XGrabServer(dpy_);
  XResizeWindow(dpy_, caller, 300, 250);
  XTestFakeMotionEvent(dpy_, -1, 250, 320, CurrentTime);
  XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
  XSync(dpy_, False);
  XUngrabServer(dpy_);
  XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
  XSync(dpy_, False);
  EXPECT_TRUE(caller_pressed());
  EXPECT_EQ(ev.xbutton.x, 150);
  EXPECT_EQ(ev.xbutton.y, 220);

  // Moved: the hole goes with it, so its old place picks the desktop and its new one is its own.
  XMoveWindow(dpy_, caller, 500, 100);
  XSync(dpy_, False);
  ASSERT_TRUE(eventually([&] { return overlay_catches(250, 200) && !overlay_catches(650, 320); }));
  move_to(250, 200);
  click();
  move_to(650, 320);
  click();
  EXPECT_TRUE(caller_pressed());

  // Shrunk, then hidden: the part it left picks, then the whole place.
  XResizeWindow(dpy_, caller, 300, 120);
  XSync(dpy_, False);
  ASSERT_TRUE(eventually([&] { return overlay_catches(650, 320) && !overlay_catches(650, 200); }));
  XUnmapWindow(dpy_, caller);
  XSync(dpy_, False);
  ASSERT_TRUE(eventually([&] { return overlay_catches(650, 200); }));
  move_to(650, 200);
  click();

  const SentEvent desktop{"palette", "lupa-capture", "{\"hex\":\"#336699\"}"};
  ASSERT_TRUE(app_->wait_for_count(3));
  EXPECT_FALSE(app_->wait_for_count(4, 300ms));
  EXPECT_EQ(app_->events(), (std::vector<SentEvent>{kOn, desktop, desktop}));
  EXPECT_EQ(desktop::x11::trapped_error_total(), errors_before_);
}

TEST_F(MagnifierOnX, StopEndsSilentlyAndANewStartReplacesTheOld) {
  move_to(900, 600);
  start(0, 0, 0, 0, false);
  // A newer start replaces the open session: its windows go without an event.
  ASSERT_TRUE(lupa_start(app_, 0, 0, 0, 0, false, "palette").ok());
  ASSERT_TRUE(app_->wait_for_count(2));
  EXPECT_TRUE(eventually([] { return lupa_shared().running_sessions() == 1; }));
  lupa_stop();
  EXPECT_TRUE(eventually([] { return lupa_shared().running_sessions() == 0; }));
  EXPECT_TRUE(eventually([&] { return !find("mv_overlay_v2"); }));
  EXPECT_EQ(app_->events(), (std::vector<SentEvent>{kOn, kOn}));
}

TEST_F(MagnifierOnX, DeadlineOnTheWallClockEndsTheSessionByItself) {
  std::atomic<std::uint64_t> now{5'000'000};
  WallClock clock = [&] { return now.load(); };
  LupaShared shared(x11::launch_lupa_thread,
                    [&] { return std::make_unique<x11::X11Lupa>(clock); }, clock);
  ASSERT_TRUE(shared.lupa_start(app_, 0, 0, 0, 0, false, "palette").ok());
  ASSERT_TRUE(app_->wait_for_count(1));
  // Exactly at the deadline the session stays; the check a second later finds it passed.
  now = 5'000'000 + 600'000;
  EXPECT_FALSE(app_->wait_for_count(2, 1500ms));
  now = 5'000'000 + 600'001;
  EXPECT_TRUE(app_->wait_for_count(2, 3s));
  EXPECT_EQ(app_->events(), (std::vector<SentEvent>{kOn, kOff}));
  EXPECT_TRUE(eventually([&] { return shared.running_sessions() == 0; }));
}

TEST_F(MagnifierOnX, StartAtTheScreenEdgeCausesNoXError) {
  move_to(0, 0);
  start(1800, -20, 300, 100, false);
  struct Corner {
    int px, py, lx, ly;
  };
  const Corner corners[] = {
      {0, 0, 27, 27}, {1919, 1079, 1744, 904}, {0, 1079, 27, 904}, {1000, 1079, 1027, 904}};
  for (const Corner& c : corners) {
    move_to(c.px, c.py);
    EXPECT_TRUE(lens_at(c.lx, c.ly, 148)) << c.px << "," << c.py;
  }
  // Wheel up to the largest zoom in the corner: the lens grows to 444 and stays on screen.
  move_to(1919, 1079);
  for (int i = 0; i < 10; ++i) click(4);
  EXPECT_TRUE(lens_at(1448, 608, 444));
  for (int i = 0; i < 10; ++i) click(5);
  EXPECT_TRUE(lens_at(1744, 904, 148));
  // Near the caller's rectangle (cut by the top edge) the lens hides.
  move_to(1795, 10);
  EXPECT_TRUE(eventually([&] {
    auto lens = find("mv_lens_v2");
    return lens && !state(*lens).viewable;
  }));
  EXPECT_EQ(desktop::x11::trapped_error_total(), errors_before_);
}

}  // namespace
}  // namespace mirvane::desktop::lupa
