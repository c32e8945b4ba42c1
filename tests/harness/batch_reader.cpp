// mirvane_batch_reader: a plain X client for the desktop tests, standing in for an application
// whose toolkit reads the keyboard as Qt programs (Krita) do: it takes in whatever X has queued
// for it at once, follows the modifier keys through that whole batch, and only then reads the
// other keys' presses, each with the modifiers as they stand at the batch's end. A chord whose
// presses and releases all arrive together therefore reads as its keys without their modifiers
// (AltGr+8 as "8", not "["), as it does in such a program; one whose releases come after the
// application took the presses in reads right. It forgets every modifier when it gets the focus:
// a modifier pressed before belongs to no key it will get.
//
// It maps one normal window that takes the focus when the window manager offers it
// (WM_TAKE_FOCUS) and answers the window manager's pings (_NET_WM_PING) once it has read the
// keys that came before the ping, and reports one line per event:
//
//   ready 0x<window id>      once the window is mapped (and active with --focus)
//   char <keysym>            a key other than a modifier was pressed: what it typed
//   focus in|out
//
// Options: --title T, --focus (ask the window manager to activate the window and wait until it
// is active), --no-ping (it does not say it answers pings, as some programs do not). Lines are
// flushed one by one. The program ends when its standard input closes.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "stand_in.h"

namespace {

using stand_in::hex;

void line(const std::string& s) { stand_in::line(stdout, s); }

bool is_modifier(KeySym sym) { return IsModifierKey(sym) || sym == XK_ISO_Level3_Shift; }

int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  std::string title = "mirvane-batch-reader";
  bool focus = false, answers_pings = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--title" && i + 1 < argc) title = argv[++i];
    else if (a == "--focus") focus = true;
    else if (a == "--no-ping") answers_pings = false;
    else {
      std::fprintf(stderr, "batch reader: unknown option %s\n", a.c_str());
      return 2;
    }
  }

  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) { std::fputs("batch reader: cannot open display\n", stderr); return 3; }
  XSetErrorHandler(&ignore_errors);
  const Window root = DefaultRootWindow(dpy);
  const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  const Atom take_focus = XInternAtom(dpy, "WM_TAKE_FOCUS", False);
  const Atom ping = XInternAtom(dpy, "_NET_WM_PING", False);

  const Window win = stand_in::make_window(dpy, title, 240, 240, 0xffffff);
  Atom supported[] = {XInternAtom(dpy, "WM_DELETE_WINDOW", False), take_focus, ping};
  XSetWMProtocols(dpy, win, supported, answers_pings ? 3 : 2);
  XSelectInput(dpy, win, KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask);
  XSelectInput(dpy, root, PropertyChangeMask);
  XMapWindow(dpy, win);

  stand_in::Readiness readiness(dpy, win, focus);

  std::set<KeySym> held;
  const int xfd = ConnectionNumber(dpy);
  for (;;) {
    // One batch: everything X has for us by now.
    std::vector<XEvent> batch;
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      batch.push_back(ev);
    }
    std::vector<XKeyEvent> presses;
    std::vector<XEvent> pongs;
    for (XEvent& ev : batch) {
      switch (ev.type) {
        case MapNotify:
          if (readiness.mapped()) line("ready " + hex(win));
          break;
        case PropertyNotify:
          if (readiness.root_changed(ev.xproperty.atom)) line("ready " + hex(win));
          break;
        case ClientMessage:
          if (ev.xclient.message_type != protocols) break;
          if (static_cast<Atom>(ev.xclient.data.l[0]) == take_focus) {
            XSetInputFocus(dpy, win, RevertToParent, static_cast<Time>(ev.xclient.data.l[1]));
          } else if (static_cast<Atom>(ev.xclient.data.l[0]) == ping) {
            XEvent pong = ev;
            pong.xclient.window = root;
            pongs.push_back(pong);
          }
          break;
        case KeyPress:
        case KeyRelease: {
          const KeySym base = XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(ev.xkey.keycode), 0, 0);
          if (is_modifier(base)) {
            if (ev.type == KeyPress) held.insert(base);
            else held.erase(base);
          } else if (ev.type == KeyPress) {
            presses.push_back(ev.xkey);
          }
          break;
        }
        case FocusIn:
          if (ev.xfocus.detail == NotifyPointer) break;
          held.clear();
          line("focus in");
          break;
        case FocusOut:
          if (ev.xfocus.detail == NotifyPointer) break;
          line("focus out");
          break;
        default:
          break;
      }
    }
    const bool shift = held.count(XK_Shift_L) || held.count(XK_Shift_R);
    const bool level3 = held.count(XK_ISO_Level3_Shift) != 0;
    for (const XKeyEvent& key : presses) {
      const KeySym sym = XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(key.keycode), 0,
                                            (shift ? 1 : 0) + (level3 ? 2 : 0));
      const char* name = XKeysymToString(sym);
      line(std::string("char ") + (name ? name : hex(sym)));
    }
    // Answered only now: whoever waits for the answer knows the keys before it were read.
    for (XEvent& pong : pongs) {
      XSendEvent(dpy, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &pong);
    }
    XFlush(dpy);

    pollfd fds[2] = {{xfd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, readiness.wait_ms()) == 0) readiness.ask_again();
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buf[64];
      if (read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
    }
    // Busy a moment between reads, as a toolkit is with what it does: what X sends meanwhile
    // comes in one batch.
    if (fds[0].revents & POLLIN) usleep(5000);
  }
  XCloseDisplay(dpy);
  return 0;
}
