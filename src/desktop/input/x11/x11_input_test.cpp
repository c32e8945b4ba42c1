// The X11 executor and the command bodies against a real X server and window manager (run under
// tests/harness/session.sh): another process's window (mirvane_observer) records what reaches it.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "desktop/input/commands.h"
#include "desktop/input/foreground.h"
#include "desktop/input/input_fakes.h"
#include "desktop/input/media_key.h"
#include "desktop/input/x11/x11_input.h"

extern char** environ;

namespace mirvane::desktop::input {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(10);

bool eventually(const std::function<bool()>& cond) {
  const auto end = Clock::now() + kDeadline;
  while (Clock::now() < end) {
    if (cond()) return true;
    usleep(10'000);
  }
  return cond();
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// One observer process (or another stand-in of tests/harness beside it: `program`); its report
// lines are read from a pipe.
class Observer {
 public:
  explicit Observer(std::vector<std::string> args, const std::string& program = "") {
    const char* observer = std::getenv("MIRVANE_OBSERVER");
    if (!observer) throw std::runtime_error("MIRVANE_OBSERVER is not set");
    std::string path = observer;
    if (!program.empty()) path = path.substr(0, path.rfind('/') + 1) + program;
    const char* exe = path.c_str();
    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    std::vector<char*> argv{const_cast<char*>(exe)};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, exe, &fa, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start the observer");
    }
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    close(in[0]);
    out_ = out[0];
    stdin_ = in[1];
    fcntl(out_, F_SETFL, O_NONBLOCK);
    const auto ready = wait_line([](const std::string& l) { return l.rfind("ready ", 0) == 0; });
    if (ready.empty()) throw std::runtime_error("the observer did not get ready");
    window_ = std::stoul(ready.substr(6), nullptr, 16);
  }
  ~Observer() {
    close(stdin_);  // the observer ends when its input closes
    int status = 0;
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      usleep(10'000);
    }
    close(out_);
  }

  WindowId window() const { return window_; }

  // Lines seen so far that start with `prefix` (e.g. "key ", "button ").
  std::vector<std::string> lines(const std::string& prefix) {
    drain();
    std::vector<std::string> out;
    for (const auto& l : lines_) {
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }
  // Waits until the window has the keyboard focus: the window manager announces the active
  // window and moves the X focus separately, and keys follow only the latter.
  bool wait_focus() {
    return eventually([&] {
      const auto f = lines("focus ");
      return !f.empty() && f.back() == "focus in";
    });
  }
  // Waits until `n` lines with `prefix` arrived; returns them.
  std::vector<std::string> wait_lines(const std::string& prefix, std::size_t n) {
    eventually([&] { return lines(prefix).size() >= n; });
    return lines(prefix);
  }

 private:
  void drain() {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) break;
      partial_.append(buf, static_cast<std::size_t>(n));
    }
    for (std::size_t pos; (pos = partial_.find('\n')) != std::string::npos;) {
      lines_.push_back(partial_.substr(0, pos));
      partial_.erase(0, pos + 1);
    }
  }
  std::string wait_line(const std::function<bool(const std::string&)>& pred) {
    std::string found;
    eventually([&] {
      drain();
      for (const auto& l : lines_) {
        if (pred(l)) { found = l; return true; }
      }
      return false;
    });
    return found;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int stdin_ = -1;
  WindowId window_ = 0;
  std::string partial_;
  std::vector<std::string> lines_;
};

// "Our" window: a toplevel of this process (so the tracker must never store it) behind a stand-in
// application handle that knows it as `main`.
class OwnWindowApp final : public shell::testing::FakeApp {
 public:
  explicit OwnWindowApp(testing::Journal& j) : FakeApp(j) {
    add_window("main");
    dpy_ = XOpenDisplay(nullptr);
    if (!dpy_) throw std::runtime_error("no display");
    win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 100, 100, 300, 200, 0, 0, 0x808080);
    XStoreName(dpy_, win_, "mirvane-test-own");
    const long pid = getpid();
    XChangeProperty(dpy_, win_, XInternAtom(dpy_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    set_input_hint(true);
    XMapWindow(dpy_, win_);
    XSync(dpy_, False);
  }
  ~OwnWindowApp() override {
    XDestroyWindow(dpy_, win_);
    XCloseDisplay(dpy_);
  }
  WindowId window() const { return win_; }
  bool viewable() {
    XWindowAttributes a;
    return XGetWindowAttributes(dpy_, win_, &a) && a.map_state == IsViewable;
  }

  Result<void> hide_window(std::string_view label) override {
    auto r = FakeApp::hide_window(label);
    XWithdrawWindow(dpy_, win_, DefaultScreen(dpy_));
    XSync(dpy_, False);
    return r;
  }
  Result<void> show_window(std::string_view label, bool activate) override {
    auto r = FakeApp::show_window(label, activate);
    // What the shell does for a window shown without activation (GTK: focus-on-map off): a user
    // time of 0 tells the window manager not to focus it when it is mapped.
    const long user_time = 0;
    if (!activate) {
      XChangeProperty(dpy_, win_, XInternAtom(dpy_, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(&user_time), 1);
    }
    XMapWindow(dpy_, win_);
    XSync(dpy_, False);
    return r;
  }
  Result<void> set_focusable(std::string_view label, bool focusable) override {
    auto r = FakeApp::set_focusable(label, focusable);
    set_input_hint(focusable);
    XSync(dpy_, False);
    return r;
  }

 private:
  void set_input_hint(bool input) {
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = input ? True : False;
    XSetWMHints(dpy_, win_, &hints);
  }
  Display* dpy_ = nullptr;
  Window win_ = 0;
};

// Activates `w` and waits until the window manager reports it active.
bool bring_to_front(x11::X11Input& x, WindowId w) {
  x.activate(w);
  return eventually([&] {
    if (x.foreground() == w) return true;
    x.activate(w);
    return false;
  });
}

// Locks the keyboard on a layout group (0: the first layout), as a layout switcher does.
void lock_group(unsigned group) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return;
  XkbLockGroup(dpy, XkbUseCoreKbd, group);
  XSync(dpy, False);
  XCloseDisplay(dpy);
}

class X11InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(run("setxkbmap us")) << "setxkbmap failed";
    lock_group(0);
    ASSERT_TRUE(x.ok()) << "no X display: run under tests/harness/session.sh";
  }
  void TearDown() override {
    lock_group(0);
    (void)run("setxkbmap us");
  }
  x11::X11Input& x = x11::shared_input();
  testing::Journal journal;
};

TEST_F(X11InputTest, ChordReachesTheForeignWindowInOrderWithItsModifiers) {
  start_foreground_tracker();
  Observer observer({"--focus", "--title", "editor"});
  OwnWindowApp app(journal);
  ASSERT_TRUE(bring_to_front(x, app.window()));
  ASSERT_TRUE(eventually([&] { return last_foreign_foreground_window.load() == observer.window(); }))
      << "the tracker did not record the observer";

  EXPECT_EQ(do_simulate_keys(app, {"ctrl", "shift", "z"}, std::nullopt), "ok");
  const auto keys = observer.wait_lines("key ", 6);
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[0].substr(0, 30), "key press Control_L state=0x0 ");
  EXPECT_EQ(keys[1].substr(0, 28), "key press Shift_L state=0x4 ");
  EXPECT_EQ(keys[2].substr(0, 22), "key press Z state=0x5 ");
  EXPECT_EQ(keys[3].substr(0, 24), "key release Z state=0x5 ");
  EXPECT_EQ(keys[4].substr(0, 30), "key release Shift_L state=0x5 ");
  EXPECT_EQ(keys[5].substr(0, 32), "key release Control_L state=0x4 ");
  // The direct path leaves our window alone.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "hide main"), 0);
}

TEST_F(X11InputTest, TypedCharactersUseTheCurrentLayoutsLevels) {
  struct Case {
    const char* layout;
    const char* key;
    const char* modifier_line;
    const char* key_line;
  };
  const Case cases[] = {
      // '!' is Shift on the "1" key (keycode 10), '@' is AltGr on the "q" key (keycode 24)
      {"us", "!", "key press Shift_L state=0x0 ", "key press exclam state=0x1 keycode=10"},
      {"de", "@", "key press ISO_Level3_Shift state=0x0 ", "key press at state=0x80 keycode=24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    ASSERT_TRUE(run(std::string("setxkbmap ") + c.layout));
    Observer observer({"--focus"});
    ASSERT_TRUE(bring_to_front(x, observer.window()));
    ASSERT_TRUE(observer.wait_focus());
    const auto parsed = parse_key_name(c.key, x);
    ASSERT_TRUE(parsed.has_value());
    std::vector<KeyStroke> presses;
    append_presses(*parsed, presses);
    send_key_inputs(x, presses);
    const auto keys = observer.wait_lines("key ", 4);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].rfind(c.modifier_line, 0), 0u) << keys[0];
    EXPECT_EQ(keys[1].rfind(c.key_line, 0), 0u) << keys[1];
  }
}

// The key that arrives for a button's key or chord, through the command and the tracker, with
// a fresh observer under each layout (its Xlib keymap is read when it connects).
class LayoutKeysTest : public X11InputTest {
 protected:
  // The press line of the chord's last key, once its release has arrived too.
  std::string last_press(const std::string& layout, const std::vector<std::string>& keys) {
    EXPECT_TRUE(run("setxkbmap " + layout));
    Observer observer({"--focus"});
    EXPECT_TRUE(eventually([&] { return last_foreign_foreground_window.load() == observer.window(); }))
        << "the tracker did not record the observer";
    EXPECT_TRUE(observer.wait_focus());
    shell::testing::FakeApp app(journal);
    const std::string reply =
        keys.size() == 1 ? do_simulate_key(app, keys[0]) : do_simulate_keys(app, keys, std::nullopt);
    EXPECT_EQ(reply, "ok");
    const auto lines = observer.wait_lines("key ", 2 * keys.size());
    std::string press;
    for (const auto& l : lines) {
      if (l.rfind("key press ", 0) == 0) press = l;
    }
    return press;
  }
};

TEST_F(LayoutKeysTest, SymbolsArriveAsTheMainKeyboardsKeysAndLettersAsTheirKeys) {
  start_foreground_tracker();
  struct Case {
    const char* layout;
    std::vector<std::string> keys;
    const char* press;  // what the last key's press reads as in the observer
  };
  const Case cases[] = {
      // not the keypad's KP_Add, KP_Multiply, KP_Divide or KP_Decimal
      {"us", {"+"}, "key press plus state=0x1 keycode=21"},
      {"us", {"ctrl", "shift", "+"}, "key press plus state=0x5 keycode=21"},
      {"us", {"*"}, "key press asterisk state=0x1 keycode=17"},
      {"de", {"*"}, "key press asterisk state=0x1 keycode=35"},
      {"de", {"/"}, "key press slash state=0x1 keycode=16"},
      {"fr", {"+"}, "key press plus state=0x1 keycode=21"},
      {"fr", {"."}, "key press period state=0x1 keycode=59"},
      // what already held
      {"us", {"?"}, "key press question state=0x1 keycode=61"},
      {"us", {"-"}, "key press minus state=0x0 keycode=20"},
      {"de", {"?"}, "key press question state=0x1 keycode=20"},
      {"de", {"="}, "key press equal state=0x1 keycode=19"},
      {"fr", {"-"}, "key press minus state=0x0 keycode=15"},
      {"fr", {"="}, "key press equal state=0x0 keycode=21"},
      // no Latin letters: the key at the letter's place, as the user's own Ctrl+Z
      {"ru", {"ctrl", "z"}, "key press Cyrillic_ya state=0x4 keycode=52"},
      {"ru", {"ctrl", "s"}, "key press Cyrillic_yeru state=0x4 keycode=39"},
      {"ru", {"z"}, "key press Cyrillic_ya state=0x0 keycode=52"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + ::testing::PrintToString(c.keys));
    EXPECT_EQ(last_press(c.layout, c.keys), c.press);
  }
}

TEST_F(LayoutKeysTest, AChordWithACharacterTheLayoutLacksSendsNothingAndSaysWhich) {
  start_foreground_tracker();
  struct Case {
    const char* layout;
    unsigned group;                 // the active one
    std::vector<std::string> keys;  // one key: the key command
    const char* press;  // Ctrl+Z's Z as it arrives afterwards: a chord the layout has is sent
  };
  const Case cases[] = {
      {"ru", 0, {"ctrl", "["}, "key press Cyrillic_ya state=0x4 keycode=52"},
      {"ru", 0, {"alt", "]"}, "key press Cyrillic_ya state=0x4 keycode=52"},
      {"ru", 0, {"["}, "key press Cyrillic_ya state=0x4 keycode=52"},
      // Xlib reads Ctrl with a key of the second group as the first group's (its control
      // fallback), so the observer sees a z here
      {"us,ru", 1, {"ctrl", "["}, "key press z state=0x2004 keycode=52"},
      {"us,ru", 1, {"ctrl", "]"}, "key press z state=0x2004 keycode=52"},
      {"de", 0, {"ctrl", "`"}, "key press z state=0x4 keycode=29"},  // "`" is only a dead key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + ::testing::PrintToString(c.keys));
    ASSERT_TRUE(run(std::string("setxkbmap ") + c.layout));
    lock_group(c.group);
    const std::string missing = c.keys.back();
    ASSERT_TRUE(eventually([&] { return !parse_key_name(missing, x).has_value(); }))
        << "the layout still types " << missing;
    Observer observer({"--focus"});
    ASSERT_TRUE(eventually([&] { return last_foreign_foreground_window.load() == observer.window(); }));
    ASSERT_TRUE(observer.wait_focus());
    shell::testing::FakeApp app(journal);

    const std::string reply = c.keys.size() == 1 ? do_simulate_key(app, c.keys[0])
                                                 : do_simulate_keys(app, c.keys, std::nullopt);
    EXPECT_EQ(reply, "unsupported key: " + missing);
    EXPECT_EQ(do_simulate_keys(app, {"ctrl", "z"}, std::nullopt), "ok");
    // Keys arrive in order: a lone Ctrl or Alt from the refused chord would come first.
    const auto keys = observer.wait_lines("key ", 4);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].rfind("key press Control_L ", 0), 0u) << keys[0];
    EXPECT_EQ(keys[1], c.press);
    lock_group(0);
  }
}

// A click on the dock made our window the active one: every button gives the focus back to the
// application the user works in, also when its command sends nothing and answers an error, and
// also after a click that lands on our own window again.
TEST_F(LayoutKeysTest, EveryButtonHandsTheFocusBackWhateverItAnswers) {
  start_foreground_tracker();
  ASSERT_TRUE(run("setxkbmap ru"));
  ASSERT_TRUE(eventually([&] { return !parse_key_name("[", x).has_value(); }))
      << "the layout still types [";
  Observer observer({"--focus"});
  ASSERT_TRUE(eventually([&] { return last_foreign_foreground_window.load() == observer.window(); }));
  OwnWindowApp app(journal);
  struct Case {
    const char* what;
    std::function<std::string()> press;
    const char* reply;
  };
  const Case cases[] = {
      {"key:[", [&] { return do_simulate_key(app, "["); }, "unsupported key: ["},
      {"mix:ctrl + [", [&] { return do_simulate_keys(app, {"ctrl", "["}, std::nullopt); },
       "unsupported key: ["},
      {"an unknown media action", [&] { return do_simulate_media(app, "Play"); },
       "unknown action: Play"},
      {"an unknown mouse action", [&] { return do_simulate_mouse(app, "rightClick"); },
       "unknown mouse action: rightClick"},
      // at the pointer, over our window: the window manager focuses it for the click
      {"a left click on our window", [&] { return do_simulate_mouse(app, "leftClick"); }, "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(bring_to_front(x, app.window()));
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    XWarpPointer(dpy, None, static_cast<Window>(app.window()), 0, 0, 0, 0, 150, 100);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    const std::size_t before = observer.lines("key ").size();
    EXPECT_EQ(c.press(), c.reply);
    EXPECT_TRUE(eventually([&] { return x.foreground() == observer.window(); }))
        << "the focus stayed with our window";
    // The user's next key on the real keyboard (the Z key, Cyrillic_ya here) reaches the
    // application, and it is the first key to: the button itself sent none.
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    const auto z = 52u;
    XTestFakeKeyEvent(dpy, z, True, CurrentTime);
    XTestFakeKeyEvent(dpy, z, False, CurrentTime);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    const auto keys = observer.wait_lines("key ", before + 2);
    ASSERT_EQ(keys.size(), before + 2) << "the next key went elsewhere";
    EXPECT_EQ(keys[before].rfind("key press Cyrillic_ya state=0x0 keycode=52", 0), 0u) << keys[before];
  }
  EXPECT_TRUE(observer.lines("button ").empty()) << "the click landed on the observer";
}

// AltGr's keys, from the dock, into an application that reads its keys by the batch, as a Qt
// program (Krita) does: each arrives as the character it types, whether or not the application
// answers pings.
TEST_F(X11InputTest, LevelThreeKeysReachAnApplicationThatReadsItsKeysByTheBatch) {
  start_foreground_tracker();
  struct Case {
    const char* layout;
    bool answers_pings;
  };
  for (const Case& c : {Case{"de", true}, Case{"fr", true}, Case{"de", false}}) {
    SCOPED_TRACE(std::string(c.layout) + (c.answers_pings ? "" : ", no pings"));
    ASSERT_TRUE(run(std::string("setxkbmap ") + c.layout));
    std::vector<std::string> args{"--focus"};
    if (!c.answers_pings) args.push_back("--no-ping");
    Observer reader(args, "mirvane_batch_reader");
    ASSERT_TRUE(eventually([&] { return last_foreign_foreground_window.load() == reader.window(); }));
    OwnWindowApp dock(journal);
    std::vector<std::string> typed;
    for (const char* key : {"[", "]", "[", "]"}) {
      ASSERT_TRUE(bring_to_front(x, dock.window()));  // the click on the dock's button
      EXPECT_EQ(do_simulate_key(dock, key), "ok");
      typed.push_back(std::string("char ") + (key[0] == '[' ? "bracketleft" : "bracketright"));
    }
    EXPECT_EQ(reader.wait_lines("char ", typed.size()), typed);
  }
}

TEST_F(X11InputTest, AKeyTheKeymapLacksIsAnsweredAndNothingIsPressed) {
  start_foreground_tracker();
  Observer observer({"--focus"});
  ASSERT_TRUE(eventually([&] { return last_foreign_foreground_window.load() == observer.window(); }));
  ASSERT_TRUE(run("xmodmap -e 'keycode 127 ='"));  // the Pause key (evdev 119 + 8) loses its keysym
  shell::testing::FakeApp app(journal);
  ASSERT_TRUE(eventually([&] { return !x.has_key(parse_key_name("pause", x)->vk); }));
  EXPECT_EQ(do_simulate_key(app, "Pause"), "unsupported key: Pause");
  EXPECT_EQ(do_simulate_keys(app, {"ctrl", "Pause"}, std::nullopt), "unsupported key: Pause");
  EXPECT_EQ(do_simulate_key(app, "x"), "ok");
  const auto keys = observer.wait_lines("key ", 2);
  ASSERT_GE(keys.size(), 1u);
  EXPECT_EQ(keys[0].rfind("key press x ", 0), 0u) << "something was pressed before: " << keys[0];
}

TEST_F(X11InputTest, EveryVocabularyKeyReachesTheKeyboard) {
  // A name whose key the executor cannot find is silently dropped, so check them all on the
  // harness's US keymap (F13..F24 have no keysym there and go by their key names).
  std::vector<std::string> names = {
      "numadd", "numsubtract", "nummultiply", "numdivide", "numdecimal", "up", "down", "left",
      "right", "home", "end", "pageup", "pagedown", "insert", "delete", "backspace", "tab",
      "enter", "escape", "space", "pause", "prtsc", "capslock", "numlock", "scrolllock", "shift",
      "rshift", "ctrl", "rctrl", "alt", "ralt", "win", "rwin", "menu", "a", "z", "0", "9"};
  for (int i = 1; i <= 24; ++i) names.push_back("f" + std::to_string(i));
  for (int i = 0; i <= 9; ++i) names.push_back("num" + std::to_string(i));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto key = parse_key_name(name, x);
    ASSERT_TRUE(key.has_value());
    // Pressed and released twice so that lock keys end as they began.
    const KeyEvent events[] = {{key->vk, 0, false}, {key->vk, kKeyEventUp, false},
                               {key->vk, 0, false}, {key->vk, kKeyEventUp, false}};
    EXPECT_TRUE(x.inject_keys(events));
  }
  for (const char* action : {"play", "next", "prev", "stop", "mute", "volumeup", "volumedown"}) {
    SCOPED_TRACE(action);
    const KeyEvent events[] = {{*media_key_for(action), kKeyEventExtended, false},
                               {*media_key_for(action), kKeyEventExtended | kKeyEventUp, false}};
    EXPECT_TRUE(x.inject_keys(events));
  }
}

TEST_F(X11InputTest, FunctionKeysBeyondTwelveArriveAsTheirPhysicalKeys) {
  Observer observer({"--focus"});
  ASSERT_TRUE(bring_to_front(x, observer.window()));
  ASSERT_TRUE(observer.wait_focus());
  std::vector<KeyStroke> presses;
  append_presses(*parse_key_name("f13", x), presses);
  send_key_inputs(x, presses);
  const auto keys = observer.wait_lines("key ", 2);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_NE(keys[0].find(" keycode=191"), std::string::npos) << keys[0];  // evdev KEY_F13 + 8
}

TEST_F(X11InputTest, MouseActionsArriveAsButtonsOneEightAndNineAtThePointer) {
  Observer observer({"--focus"});
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  XWarpPointer(dpy, None, static_cast<Window>(observer.window()), 0, 0, 0, 0, 50, 50);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  shell::testing::FakeApp app(journal);
  for (const char* action : {"leftClick", "mouseBack", "mouseForward"}) {
    EXPECT_EQ(do_simulate_mouse(app, action), "ok");
  }
  EXPECT_EQ(do_simulate_mouse(app, "rightClick"), "unknown mouse action: rightClick");
  const auto buttons = observer.wait_lines("button ", 6);
  ASSERT_EQ(buttons.size(), 6u);
  const char* expected[] = {"button press 1 ", "button release 1 ", "button press 8 ",
                            "button release 8 ", "button press 9 ", "button release 9 "};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(buttons[i].rfind(expected[i], 0), 0u) << buttons[i];
}

TEST_F(X11InputTest, MediaKeysReachARootWindowGrab) {
  Observer daemon({"--grab-media"});
  shell::testing::FakeApp app(journal);
  EXPECT_EQ(do_simulate_media(app, "volumeup"), "ok");
  EXPECT_EQ(do_simulate_media(app, "play"), "ok");
  EXPECT_TRUE(send_media_key(MediaKey::Mute));
  const auto grabbed = daemon.wait_lines("grab press ", 3);
  ASSERT_EQ(grabbed.size(), 3u);
  EXPECT_EQ(grabbed[0].rfind("grab press XF86AudioRaiseVolume ", 0), 0u) << grabbed[0];
  EXPECT_EQ(grabbed[1].rfind("grab press XF86AudioPlay ", 0), 0u) << grabbed[1];
  EXPECT_EQ(grabbed[2].rfind("grab press XF86AudioMute ", 0), 0u) << grabbed[2];
}

TEST_F(X11InputTest, WithNoForeignWindowKnownOurWindowStepsAsideAndComesBack) {
  // The tracker starts only inside the command, after the observer was last activated, so no
  // foreign window is known: the fallback path must find the observer through the window manager.
  if (foreground_tracker_started.load()) {
    GTEST_SKIP() << "needs a process of its own, as ctest runs it";
  }
  Observer observer({"--focus"});
  OwnWindowApp app(journal);
  ASSERT_TRUE(bring_to_front(x, app.window()));
  ASSERT_EQ(last_foreign_foreground_window.load(), 0u);

  EXPECT_EQ(do_simulate_keys(app, {"ctrl", "a"}, std::nullopt), "ok");
  const auto keys = observer.wait_lines("key ", 4);
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].rfind("key press Control_L ", 0), 0u) << keys[0];
  EXPECT_EQ(keys[1].rfind("key press a state=0x4 ", 0), 0u) << keys[1];
  EXPECT_EQ(journal, (testing::Journal{"hide main", "unfocusable main", "show main",
                                       "focusable main"}));
  EXPECT_TRUE(eventually([&] { return app.viewable(); })) << "our window did not come back";
  EXPECT_EQ(x.foreground(), observer.window()) << "our window took the focus back";
}

TEST_F(X11InputTest, AClosedWindowIsNoLongerAWindow) {
  WindowId gone = 0;
  {
    Observer observer({"--focus"});
    gone = observer.window();
    EXPECT_TRUE(x.is_window(gone));
  }
  EXPECT_TRUE(eventually([&] { return !x.is_window(gone); }));
  EXPECT_FALSE(x.is_window(0));
}

TEST_F(X11InputTest, TheKeyboardFocusAndTheReadingOfKeysAreAskedOfXAndOfTheApplication) {
  WindowId gone = 0;
  {
    Observer plain({"--focus"});  // says nothing of pings
    Observer reader({"--focus"}, "mirvane_batch_reader");
    ASSERT_TRUE(reader.wait_focus());
    EXPECT_TRUE(eventually([&] { return x.has_keyboard_focus(reader.window()); }));
    EXPECT_FALSE(x.has_keyboard_focus(plain.window()));
    EXPECT_TRUE(x.wait_until_read(reader.window(), std::chrono::seconds(2)));

    ASSERT_TRUE(bring_to_front(x, plain.window()));
    EXPECT_TRUE(eventually([&] { return x.has_keyboard_focus(plain.window()); }));
    EXPECT_FALSE(x.has_keyboard_focus(reader.window()));
    const auto asked = Clock::now();
    EXPECT_FALSE(x.wait_until_read(plain.window(), std::chrono::seconds(2)));
    EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(500)) << "waited for an answer that never comes";
    // Asked of the application, not of whoever has the focus.
    EXPECT_TRUE(x.wait_until_read(reader.window(), std::chrono::seconds(2)));
    gone = reader.window();
  }
  EXPECT_TRUE(eventually([&] { return !x.is_window(gone); }));
  EXPECT_FALSE(x.has_keyboard_focus(gone));
  EXPECT_FALSE(x.wait_until_read(gone, std::chrono::seconds(2)));
}

}  // namespace
}  // namespace mirvane::desktop::input
