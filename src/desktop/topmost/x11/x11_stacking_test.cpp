// The X11 stacking model and the watchdog on a real window manager (openbox under the harness).
#include "desktop/topmost/x11/x11_stacking.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "desktop/topmost/suspension.h"
#include "desktop/topmost/watchdog.h"
#include "shell/testing/fake_app.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace mirvane::desktop::x11 {
namespace {

using Lines = std::vector<std::string>;

// Tries `done` about every 10 ms for up to ten seconds and returns as soon as it holds. The window
// manager is another client that acts in its own time, so tests wait here for its effects instead
// of reading once. The predicate runs many times and may have side effects: some callers run a
// model tick or a rest inside it.
bool poll_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The last sleep can cross the deadline, so a change that came during it still gets one look.
  return done();
}

// Windows of another client on the test's own connection.
class Desk {
 public:
  // The connection is separate from the model's, so the model sees these windows as another
  // client's. A null result is kept here and caught by the fixture's SetUp.
  Desk() : dpy_(XOpenDisplay(nullptr)) {}
  ~Desk() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  Display* dpy() const { return dpy_; }
  Atom atom(const char* name) { return XInternAtom(dpy_, name, False); }

  // The defaults describe a plain mapped window. Designated initializers must follow the
  // declaration order, so `.map` has to come before `.legacy_title`.
  struct Options {
    bool above = false;
    bool dock = false;
    bool map = true;
    bool legacy_title = false;  // WM_NAME in Latin-1 only, as pre-EWMH clients do
  };

  // State and type are written as properties before the map, since the window manager reads them
  // when it starts managing the window; after that, state changes go through client messages. With
  // `map` false the window comes back unplaced and is not in the stacking list.
  Window make(const std::string& title, Options o) {
    Window w = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 100, 100, 300, 200, 0, 0, 0);
    XChangeProperty(dpy_, w, o.legacy_title ? XA_WM_NAME : atom("_NET_WM_NAME"),
                    o.legacy_title ? XA_STRING : atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    // Xlib takes format-32 data as an array of long, also where long has 64 bits, so an int here
    // would be read past its end.
    long pid = ::getpid();
    XChangeProperty(dpy_, w, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    if (o.above) {
      Atom a = atom("_NET_WM_STATE_ABOVE");
      XChangeProperty(dpy_, w, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&a), 1);
    }
    if (o.dock) {
      Atom t = atom("_NET_WM_WINDOW_TYPE_DOCK");
      XChangeProperty(dpy_, w, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&t), 1);
    }
    if (o.map) {
      XMapWindow(dpy_, w);
      XSync(dpy_, False);
      // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and do
      // not compile in a function that returns one.
      EXPECT_TRUE(poll_until([&] { return stacked(w); })) << title << " was not managed";
      // Where the window manager would not have put it: over the others, which it then covers.
      place_frame(w, 100, 100);
    }
    // The model reads over its own connection, and the server keeps no order between connections:
    // without this sync an unmapped window might not exist yet when the model asks about it.
    XSync(dpy_, False);
    return w;
  }

  // Reads the root's list afresh at each call, bottom window first. The list is empty when the
  // property is missing, so `stacked` and `over` then answer false.
  std::vector<Window> stacking() {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::vector<Window> out;
    if (XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), atom("_NET_CLIENT_LIST_STACKING"), 0,
                           4096, False, XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
        data) {
      auto* v = reinterpret_cast<unsigned long*>(data);
      out.assign(v, v + n);
    }
    if (data) XFree(data);
    return out;
  }
  bool stacked(Window w) {
    auto s = stacking();
    return std::find(s.begin(), s.end(), w) != s.end();
  }
  // Whether `upper` lies above `lower` in the window manager's order.
  bool over(Window upper, Window lower) {
    // Both positions come from one snapshot, so a restack between two reads cannot mix them up.
    // With the list {5, 7, 9}, over(9, 5) compares positions 2 and 0 and is true. A window missing
    // from the list makes the answer false, so a false result does not prove the opposite order.
    auto s = stacking();
    auto u = std::find(s.begin(), s.end(), upper), l = std::find(s.begin(), s.end(), lower);
    return u != s.end() && l != s.end() && u > l;
  }
  bool has_above(Window w) { return has_state(w, "_NET_WM_STATE_ABOVE"); }
  // What `wmctrl -b remove,above` does.
  void drop_above(Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = atom("_NET_WM_STATE");
    ev.xclient.format = 32;
    // Zero is the remove action and l[3] is the source indication: 2 marks a pager or direct user
    // action, where the model itself sends 1 as an application.
    ev.xclient.data.l[0] = 0;
    ev.xclient.data.l[1] = static_cast<long>(atom("_NET_WM_STATE_ABOVE"));
    ev.xclient.data.l[3] = 2;
    XSendEvent(dpy_, DefaultRootWindow(dpy_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    // The sync only guarantees that the server has taken the request. The window manager carries
    // it out later, so callers poll for the result.
    XSync(dpy_, False);
  }
  void raise(Window w) {
    // The window manager gets this as a redirected request and restacks within its own layers: an
    // ordinary window raised this way does not pass one that still has ABOVE.
    XRaiseWindow(dpy_, w);
    XSync(dpy_, False);
  }
  // A request to the window manager, as a pager would send it.
  void ask(Window w, const char* type, long l0, long l1 = 0) {
    // The fields not set here stay zero. The source indication in l[3] is where `_NET_WM_STATE`
    // expects it; other message types lay out their fields differently.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = atom(type);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[3] = 2;
    XSendEvent(dpy_, DefaultRootWindow(dpy_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XSync(dpy_, False);
  }
  void fullscreen(Window w, bool on) {
    ask(w, "_NET_WM_STATE", on ? 1 : 0, static_cast<long>(atom("_NET_WM_STATE_FULLSCREEN")));
  }
  // This message carries its source indication in the first field, hence the 2 there.
  void activate(Window w) { ask(w, "_NET_ACTIVE_WINDOW", 2); }
  void to_desktop(Window w, long desktop) { ask(w, "_NET_WM_DESKTOP", desktop); }
  // Looks at the state the window has on the server now, without the model's cache. A window
  // without the property has no states, so the answer is false.
  bool has_state(Window w, const char* name) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(dpy_, w, atom("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format,
                           &n, &after, &data) == Success &&
        data) {
      auto* v = reinterpret_cast<unsigned long*>(data);
      found = std::find(v, v + n, atom(name)) != v + n;
    }
    if (data) XFree(data);
    return found;
  }
  // Returns -1 when the property is missing or is not a CARDINAL, so a test can tell that from
  // desktop 0.
  long cardinal(Window w, const char* name) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    long out = -1;
    if (XGetWindowProperty(dpy_, w, atom(name), 0, 1, False, XA_CARDINAL, &type, &format, &n,
                           &after, &data) == Success &&
        data && n == 1) {
      out = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return out;
  }
  Window active() {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    Window out = 0;
    if (XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), atom("_NET_ACTIVE_WINDOW"), 0, 1, False,
                           XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
        data && n == 1) {
      out = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return out;
  }
  Window transient_for(Window w) {
    // Zero means the property is not set, which is how the tests see that the model has dropped
    // its link.
    Window parent = 0;
    return XGetTransientForHint(dpy_, w, &parent) ? parent : 0;
  }
  // The window manager's frame around `w` (the root's child that holds it), on screen.
  ScreenRect wm_frame(Window w) {
    // Climbs from the client window until the parent is the root; `top` is then the root's child.
    // This reaches the frame through the window tree, while the model computes it from the
    // client's origin and `_NET_FRAME_EXTENTS`, so comparing the two checks one method against the
    // other. A failed query gives an empty rectangle.
    Window root = 0, parent = w, *children = nullptr;
    unsigned n = 0;
    Window top = w;
    while (parent != DefaultRootWindow(dpy_)) {
      top = parent;
      if (!XQueryTree(dpy_, top, &root, &parent, &children, &n)) return {};
      // Xlib allocates a child list at each step of the climb, even though only the parent is
      // wanted.
      if (children) XFree(children);
    }
    // `top` is a child of the root, so the position relative to its parent is already a screen
    // position.
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(dpy_, top, &root, &x, &y, &width, &height, &border, &depth);
    // X leaves the border out of width and height, so it is added on both sides: 300 wide with a
    // border of 1 gives 302.
    return {x, y, width + 2 * border, height + 2 * border};
  }
  // Moves `w` until its frame's corner is at (x, y), whatever the window manager makes of a
  // client's requested position.
  void place_frame(Window w, int x, int y) {
    int ask_x = x, ask_y = y;
    for (int round = 0; round < 3; ++round) {
      XMoveWindow(dpy_, w, ask_x, ask_y);
      XSync(dpy_, False);
      if (poll_until([&] { return wm_frame(w).x == x && wm_frame(w).y == y; })) return;
      const ScreenRect at = wm_frame(w);
      // The next request is shifted by the miss. If the frame should be at (100, 100) but landed
      // at (101, 120), the next one asks for (99, 80). A miss is only known once the poll has run
      // out, so a round that fails takes about ten seconds.
      ask_x += static_cast<int>(x - at.x);
      ask_y += static_cast<int>(y - at.y);
    }
    ADD_FAILURE() << "the window manager did not put the frame at " << x << "," << y;
  }

 private:
  Display* dpy_;
};

// Each test gets its own fixture object and so its own connection. The server destroys a client's
// windows when its connection closes, which is why the tests do not clean up theirs.
class X11StackingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(desk_.dpy(), nullptr) << "needs the harness's display"; }

  // Drops ABOVE from `ours` and raises `blocker` over it, as a user with wmctrl would.
  void sink_under(Window ours, Window blocker) {
    // ABOVE has to be gone before the raise, or the blocker would stay in the layer below ours.
    // Both steps are awaited, so on return the server already shows the sunken order and the
    // model's next tick can read it.
    desk_.drop_above(ours);
    ASSERT_TRUE(poll_until([&] { return !desk_.has_above(ours); }));
    desk_.raise(blocker);
    ASSERT_TRUE(poll_until([&] { return desk_.over(blocker, ours); }));
  }

  Desk desk_;
  // `make` writes this process's pid on its windows, so it is the pid the model reads for a
  // blocker.
  const std::uint32_t pid_ = static_cast<std::uint32_t>(::getpid());
};

TEST_F(X11StackingTest, ReadsTheWindowManagersOrderAndStates) {
  const Window ours = desk_.make("ours", {.above = true});
  const Window blocker = desk_.make("Blocker", {});
  const Window panel = desk_.make("panel", {.dock = true});
  const shell::WindowInfo info{"ours", ours, true, true};
  X11Stacking model(nullptr);

  model.begin_tick();
  // This first question opens the model's connection. The queries after it, such as `is_topmost`,
  // use the connection without opening one, so they cannot come first.
  EXPECT_EQ(model.topmost_bit(info), true);
  EXPECT_TRUE(model.is_topmost(panel)) << "a dock counts as topmost";
  EXPECT_FALSE(model.is_topmost(blocker));
  EXPECT_EQ(find_blocker(model, info), std::nullopt) << "nothing ordinary is above a topmost window";

  sink_under(ours, blocker);
  // The model answers from its cache until a tick or a wait takes in the property changes; without
  // this tick it would still report the old state.
  model.begin_tick();
  EXPECT_EQ(model.topmost_bit(info), false);
  EXPECT_TRUE(model.is_visible(blocker));
  EXPECT_EQ(find_blocker(model, info), (Blocker{pid_, "Blocker", blocker, false}));
  // Byte 0xE9 is é in Latin-1. The model splits it into 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9,
  // the UTF-8 form of é. Reading a title needs no mapped window.
  const Window old_client = desk_.make("Caf\xE9", {.map = false, .legacy_title = true});
  EXPECT_EQ(model.title(old_client), "Café");

  XIconifyWindow(desk_.dpy(), blocker, DefaultScreen(desk_.dpy()));
  XSync(desk_.dpy(), False);
  // The tick belongs inside the poll: the window manager marks the window hidden later, and the
  // cached state is dropped only when that change has been taken in.
  ASSERT_TRUE(poll_until([&] {
    model.begin_tick();
    return !model.is_visible(blocker);
  })) << "an iconified window is not visible";
  EXPECT_EQ(find_blocker(model, info), std::nullopt);

  // Zero says that the request went out without an X error, not that it was carried out, so the
  // effect is polled for on the next line.
  EXPECT_EQ(model.set_topmost(info, true), 0u);
  EXPECT_TRUE(poll_until([&] { return desk_.has_above(ours); }));
  EXPECT_GT(model.round_trips(), 0u);
}

TEST_F(X11StackingTest, OnlyAWindowWhoseFrameCoversOursIsNamed) {
  const Window ours = desk_.make("ours", {.above = true});
  const Window blocker = desk_.make("Blocker", {});
  const shell::WindowInfo info{"main", ours, true, true};
  X11Stacking model(nullptr);
  Lines log;
  TopmostWatchdog watchdog(model, [&](std::string_view l) { log.emplace_back(l); });
  // Taken once, because only the blocker moves in this test.
  const ScreenRect our_frame = desk_.wm_frame(ours);
  model.begin_tick();
  ASSERT_EQ(model.topmost_bit(info), true);
  EXPECT_EQ(model.frame(ours), our_frame);

  const std::string unnamed = "main: hundida (bit_topmost=false, tapada por [ventana sin bit "
                              "(clásico Win10)]) → TOPMOST → ok";
  const std::string named = "main: hundida (bit_topmost=false, tapada por [pid " +
                            std::to_string(pid_) + " «Blocker»]) → TOPMOST → ok";
  struct Case {
    const char* name;
    std::int64_t x, y;  // the blocker's frame corner
    std::string line;
  };
  // `right` and `bottom` are the first column and row past our frame. At x = 100 with a width of
  // 302 it covers columns 100 to 401 and `right` is 402, so a blocker with its corner at (right,
  // bottom) touches ours without sharing a pixel.
  const std::int64_t right = our_frame.x + our_frame.width;
  const std::int64_t bottom = our_frame.y + our_frame.height;
  const Case cases[] = {
      {"far from ours", right + 200, bottom + 200, unnamed},
      {"touching ours' corner", right, bottom, unnamed},
      // Its frame's top (the title bar) over ours' last rows, its own area below them.
      {"its title bar over ours", our_frame.x + 10, bottom - 3, named},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk_.place_frame(blocker, static_cast<int>(c.x), static_cast<int>(c.y));
    sink_under(ours, blocker);
    // The second tick of the previous case leaves its recovery line in the log, which would break
    // the exact comparison below.
    log.clear();
    watchdog.tick({}, {info});
    EXPECT_EQ(log, Lines{c.line});
    EXPECT_EQ(model.frame(blocker), desk_.wm_frame(blocker)) << "as the window manager has it";
    // The window manager must have restored ABOVE before the next tick, or that tick would count
    // another attempt instead of a recovery.
    ASSERT_TRUE(poll_until([&] { return desk_.has_above(ours); }));
    watchdog.tick({}, {info});  // its recovery: the next case starts counting anew
  }
}

TEST_F(X11StackingTest, JudgesAWindowThatIsNotMappedByWhatTheProgramAskedFor) {
  const Window hidden = desk_.make("hidden", {.map = false});
  const Window gone = desk_.make("gone", {.map = false});
  // The id now names nothing: reading it raises an X error, which the model traps and reports as a
  // window that is gone.
  XDestroyWindow(desk_.dpy(), gone);
  XSync(desk_.dpy(), False);
  X11Stacking model(nullptr);
  model.begin_tick();

  // An existing window without `_NET_WM_STATE` reads as an empty list of states, not as gone. As
  // it is not in the stacking list either, the answer is the `always_on_top` value passed in.
  EXPECT_EQ(model.topmost_bit({"a", hidden, false, true}), true);
  EXPECT_EQ(model.topmost_bit({"a", hidden, false, false}), false);
  EXPECT_TRUE(model.windows_above({"a", hidden, false, true}).empty());
  EXPECT_EQ(model.topmost_bit({"a", gone, true, true}), std::nullopt) << "a destroyed window is skipped";
  // An id of zero is turned away before any connection or read is attempted.
  EXPECT_EQ(model.topmost_bit({"a", 0, true, true}), std::nullopt) << "not realized yet";
  EXPECT_FALSE(model.is_visible(gone));
  EXPECT_EQ(model.pid(gone), 0u);
  EXPECT_EQ(model.title(gone), "");

  // Re-asserting it goes to the shell, which keeps the state for when the window is shown.
  auto app = std::make_shared<shell::testing::FakeApp>();
  app->add_window("a");
  X11Stacking with_shell(app);
  with_shell.begin_tick();
  // Also needed for what follows: it opens this model's connection, and `set_topmost` answers
  // BadWindow without one.
  ASSERT_EQ(with_shell.topmost_bit({"a", hidden, false, false}), false);
  EXPECT_EQ(with_shell.set_topmost({"a", hidden, false, false}, true), 0u);
  EXPECT_EQ(app->calls(), Lines{"on_top_on a"});
}

TEST_F(X11StackingTest, TheWatchdogPutsASunkWindowBackOnTopAndLogsItsRecovery) {
  const Window ours = desk_.make("ours", {.above = true});
  const Window blocker = desk_.make("Blocker", {});
  const std::vector<shell::WindowInfo> windows{{"main", ours, true, true}};
  X11Stacking model(nullptr);
  Lines log;
  TopmostWatchdog watchdog(model, [&](std::string_view l) { log.emplace_back(l); });

  watchdog.tick({}, windows);
  EXPECT_TRUE(log.empty());

  sink_under(ours, blocker);
  watchdog.tick({}, windows);
  ASSERT_EQ(log, Lines{"main: hundida (bit_topmost=false, tapada por [pid " + std::to_string(pid_) +
                       " «Blocker»]) → TOPMOST → ok"});
  // Both the state and the order are awaited, since the window manager may publish them separately
  // and the next tick judges by both.
  ASSERT_TRUE(poll_until([&] { return desk_.has_above(ours) && desk_.over(ours, blocker); }));
  watchdog.tick({}, windows);
  EXPECT_EQ(log.back(), "main: recuperada tras 1 intento(s)");
}

// A focused fullscreen window over ours: the situation of a canvas in front of the dock.
class FullscreenTest : public X11StackingTest {
 protected:
  // `make` puts both frames' corners at (100, 100), so the canvas overlaps ours even before it is
  // fullscreen.
  void SetUp() override {
    X11StackingTest::SetUp();
    ours_ = desk_.make("ours", {.above = true});
    canvas_ = desk_.make("Canvas", {});
    windows_ = {{"main", ours_, true, true}};
  }
  // Makes the canvas the focused fullscreen window over ours.
  void canvas_in_front() {
    // Fullscreen alone is not enough: it is the focused fullscreen window that goes above ABOVE
    // windows, so state, focus and order are awaited together.
    desk_.fullscreen(canvas_, true);
    desk_.activate(canvas_);
    ASSERT_TRUE(poll_until([&] {
      return desk_.has_state(canvas_, "_NET_WM_STATE_FULLSCREEN") && desk_.active() == canvas_ &&
             desk_.over(canvas_, ours_);
    })) << "the window manager did not put the fullscreen canvas over our ABOVE window";
  }
  // The start of a log line about ours under the canvas. `bit` can be true here, because ours
  // keeps ABOVE while it is covered.
  std::string covered_by_canvas(bool bit) const {
    return std::string("main: hundida (bit_topmost=") + (bit ? "true" : "false") +
           ", tapada por [pid " + std::to_string(pid_) + " «Canvas»])";
  }

  Window ours_ = 0, canvas_ = 0;
  std::vector<shell::WindowInfo> windows_;
};

TEST_F(FullscreenTest, OursIsKeptOverAFocusedFullscreenWindowWithoutTakingTheFocus) {
  canvas_in_front();
  X11Stacking model(nullptr);
  Lines log;
  TopmostWatchdog watchdog(model, [&](std::string_view l) { log.emplace_back(l); });

  watchdog.tick({}, windows_);
  ASSERT_EQ(log, Lines{covered_by_canvas(true) + " → TRANSIENT_FOR (pantalla completa) → ok"});
  // "ok" was written once the window manager showed it: no waiting needed here.
  XSync(desk_.dpy(), False);
  EXPECT_TRUE(desk_.over(ours_, canvas_));
  EXPECT_EQ(desk_.active(), canvas_) << "the canvas keeps the focus";
  EXPECT_TRUE(desk_.has_state(canvas_, "_NET_WM_STATE_FULLSCREEN"));

  // It stays over the canvas when the canvas is raised and activated again.
  desk_.raise(canvas_);
  desk_.activate(canvas_);
  watchdog.tick({}, windows_);
  EXPECT_EQ(log.back(), "main: recuperada tras 1 intento(s)");
  EXPECT_TRUE(desk_.over(ours_, canvas_));

  // Once the canvas is no longer fullscreen the link goes, and ABOVE alone keeps ours on top.
  desk_.fullscreen(canvas_, false);
  // The tick would find the link still valid if it ran before the window manager had removed the
  // fullscreen state.
  ASSERT_TRUE(poll_until([&] { return !desk_.has_state(canvas_, "_NET_WM_STATE_FULLSCREEN"); }));
  watchdog.tick({}, windows_);
  XSync(desk_.dpy(), False);
  EXPECT_EQ(desk_.transient_for(ours_), 0u);
  EXPECT_TRUE(poll_until([&] { return desk_.over(ours_, canvas_); }));
  // Dropping the link adds no line: the log still holds just the sinking and the recovery.
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(FullscreenTest, WhatTheFullscreenWindowWentThroughIsUndoneForOursBetweenTicks) {
  canvas_in_front();
  X11Stacking model(nullptr);
  TopmostWatchdog watchdog(model, [](std::string_view) {});
  const long desktop = desk_.cardinal(ours_, "_NET_WM_DESKTOP");
  // The pause between ticks alone, in slices so that the test sees each change as it comes.
  auto resting_until = [&](const std::function<bool()>& done) {
    return poll_until([&] {
      // Only `rest` runs here, with no tick, so whatever is undone for ours was undone by the
      // pause itself.
      model.rest(std::chrono::milliseconds(20));
      return done();
    });
  };

  // Minimized: the window manager minimizes its transients with it.
  watchdog.tick({}, windows_);
  // Without the link the window manager would leave ours alone and the checks below would prove
  // nothing.
  ASSERT_EQ(desk_.transient_for(ours_), canvas_);
  XIconifyWindow(desk_.dpy(), canvas_, DefaultScreen(desk_.dpy()));
  XSync(desk_.dpy(), False);
  // The canvas must be seen hidden too; checking ours alone could pass before the window manager
  // had minimized anything.
  EXPECT_TRUE(resting_until([&] {
    return desk_.transient_for(ours_) == 0u && desk_.has_state(canvas_, "_NET_WM_STATE_HIDDEN") &&
           !desk_.has_state(ours_, "_NET_WM_STATE_HIDDEN");
  })) << "ours stayed minimized with the canvas";

  // Sent to another desktop: the window manager takes its transients along.
  desk_.activate(canvas_);
  canvas_in_front();
  // The first link may still be within its check interval. `keep_over` then reuses its entry, with
  // the desktop and hidden state ours had before that link.
  watchdog.tick({}, windows_);
  ASSERT_EQ(desk_.transient_for(ours_), canvas_);
  // Needs a window manager with at least one more desktop. From desktop 0 the canvas goes to 1,
  // ours is taken along, and the model has to send it back to 0.
  desk_.to_desktop(canvas_, desktop + 1);
  EXPECT_TRUE(resting_until([&] {
    return desk_.transient_for(ours_) == 0u &&
           desk_.cardinal(canvas_, "_NET_WM_DESKTOP") == desktop + 1 &&
           desk_.cardinal(ours_, "_NET_WM_DESKTOP") == desktop;
  })) << "ours was left on the canvas's new desktop";
}

// The same model, except that it does not see fullscreen windows: the watchdog asks for ABOVE
// again, which cannot win against a focused fullscreen window.
class BlindToFullscreen final : public StackingModel {
 public:
  // Only a reference is kept, so the real model must outlive this one; the test declares it first
  // for that reason.
  explicit BlindToFullscreen(X11Stacking& real) : real_(real) {}
  void begin_tick() override { real_.begin_tick(); }
  std::optional<bool> topmost_bit(const shell::WindowInfo& w) override { return real_.topmost_bit(w); }
  std::vector<StackWindow> windows_above(const shell::WindowInfo& w) override {
    return real_.windows_above(w);
  }
  bool is_topmost(StackWindow x) override { return real_.is_topmost(x); }
  bool is_visible(StackWindow x) override { return real_.is_visible(x); }
  std::uint32_t pid(StackWindow x) override { return real_.pid(x); }
  std::string title(StackWindow x) override { return real_.title(x); }
  // The one answer that differs. The real model still uses its own `is_fullscreen` when it checks
  // its links.
  bool is_fullscreen(StackWindow) override { return false; }
  std::optional<ScreenRect> frame(StackWindow x) override { return real_.frame(x); }
  std::uint32_t set_topmost(const shell::WindowInfo& w, bool on) override {
    return real_.set_topmost(w, on);
  }
  std::uint32_t keep_over(const shell::WindowInfo& w, StackWindow over) override {
    return real_.keep_over(w, over);
  }
  bool await_change(std::chrono::milliseconds within) override {
    return real_.await_change(within);
  }

 private:
  X11Stacking& real_;
};

TEST_F(FullscreenTest, ARequestTheWindowManagerDoesNotCarryOutIsLoggedAsWhatWasSeen) {
  canvas_in_front();
  X11Stacking real(nullptr);
  BlindToFullscreen model(real);
  Lines log;
  TopmostWatchdog watchdog(model, [&](std::string_view l) { log.emplace_back(l); });
  // Two ticks, because the watchdog answers a repeated failure differently: first a plain request,
  // then a removal followed by an add.
  watchdog.tick({}, windows_);
  watchdog.tick({}, windows_);
  // `substr(6)` cuts the leading "main: ", so the same text can stand again after "sigue".
  EXPECT_EQ(log, (Lines{covered_by_canvas(true) + " → TOPMOST → sigue " +
                            covered_by_canvas(true).substr(6),
                        covered_by_canvas(true) + " → doble NOTOPMOST→TOPMOST → sigue " +
                            covered_by_canvas(true).substr(6)}));
}

TEST_F(X11StackingTest, ASuspendedWindowIsLeftAloneWhileTheGuardLives) {
  const Window ours = desk_.make("ours", {.above = true});
  const Window blocker = desk_.make("Blocker", {});
  const std::vector<shell::WindowInfo> windows{{"palette", ours, true, true}};
  auto app = std::make_shared<shell::testing::FakeApp>();
  X11Stacking model(nullptr);
  Lines log;
  TopmostWatchdog watchdog(model, [&](std::string_view l) { log.emplace_back(l); });

  {
    // The guard is taken before the window sinks, and its label must match the one in `windows`.
    auto guard = suspend_topmost(app, "palette");
    sink_under(ours, blocker);
    // The exempt labels are asked for anew at each tick, so the guard's end takes effect at the
    // next one.
    for (int i = 0; i < 3; ++i) watchdog.tick(topmost_exempt_labels(), windows);
    EXPECT_TRUE(log.empty());
    XSync(desk_.dpy(), False);
    EXPECT_FALSE(desk_.has_above(ours));
    EXPECT_TRUE(desk_.over(blocker, ours));
  }
  // The guard went out of scope with the block, so this tick treats the window, which is still
  // sunk, like any other.
  watchdog.tick(topmost_exempt_labels(), windows);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("«Blocker»"), std::string::npos) << log[0];
  EXPECT_TRUE(poll_until([&] { return desk_.has_above(ours); }));
}

}  // namespace
}  // namespace mirvane::desktop::x11
