// mirvane_observer: a plain X client for the desktop tests, standing in for "the application the
// user works in". It maps one normal window and reports, one line per event, what reaches it:
//
//   ready 0x<window id>                          once the window is mapped (and active with --focus)
//   key press|release <keysym> state=0x<mods> keycode=<n>
//   button press|release <n> state=0x<mods>
//   grab press|release <keysym> state=0x<mods>   media keys caught by the root-window grab
//   focus in|out
//
// Options: --title T, --focus (ask the window manager to activate the window and wait until it
// is active), --grab-media (grab the XF86Audio keys on the root window, as a media-key daemon
// would), --out FILE (write the lines there instead of standard output), --color RRGGBB (the
// window's paint, white by default: a canvas for colour picks).
// Lines are flushed one by one. The program ends when its standard input closes or on SIGTERM.
#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "stand_in.h"

namespace {

using stand_in::hex;

FILE* out = stdout;

void line(const std::string& s) { stand_in::line(out, s); }

std::string keysym_name(KeySym sym) {
  const char* name = XKeysymToString(sym);
  return name ? name : hex(sym);
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  std::string title = "mirvane-observer";
  bool focus = false, grab_media = false;
  unsigned long paint = 0xffffff;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--title" && i + 1 < argc) title = argv[++i];
    else if (a == "--focus") focus = true;
    else if (a == "--grab-media") grab_media = true;
    else if (a == "--color" && i + 1 < argc) paint = std::strtoul(argv[++i], nullptr, 16);
    else if (a == "--out" && i + 1 < argc) {
      out = std::fopen(argv[++i], "w");
      if (!out) { std::perror("observer: --out"); return 2; }
    } else {
      std::fprintf(stderr, "observer: unknown option %s\n", a.c_str());
      return 2;
    }
  }

  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) { std::fputs("observer: cannot open display\n", stderr); return 3; }
  XSetErrorHandler(&ignore_errors);  // a grab another client holds is not our test's failure
  const Window root = DefaultRootWindow(dpy);

  const Window win = stand_in::make_window(dpy, title, 200, 200, paint);
  XSelectInput(dpy, win, KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                             FocusChangeMask | StructureNotifyMask);
  XSelectInput(dpy, root, PropertyChangeMask);

  if (grab_media) {
    const KeySym media[] = {XF86XK_AudioPlay, XF86XK_AudioNext, XF86XK_AudioPrev,
                            XF86XK_AudioStop, XF86XK_AudioMute, XF86XK_AudioRaiseVolume,
                            XF86XK_AudioLowerVolume, XF86XK_AudioPause};
    for (KeySym sym : media) {
      const KeyCode kc = XKeysymToKeycode(dpy, sym);
      if (kc) XGrabKey(dpy, kc, AnyModifier, root, False, GrabModeAsync, GrabModeAsync);
    }
  }
  XMapWindow(dpy, win);

  stand_in::Readiness readiness(dpy, win, focus);

  const int xfd = ConnectionNumber(dpy);
  for (;;) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      switch (ev.type) {
        case MapNotify:
          if (readiness.mapped()) line("ready " + hex(win));
          break;
        case PropertyNotify:
          if (readiness.root_changed(ev.xproperty.atom)) line("ready " + hex(win));
          break;
        case KeyPress:
        case KeyRelease: {
          char buf[16];
          KeySym sym = NoSymbol;
          XLookupString(&ev.xkey, buf, sizeof buf, &sym, nullptr);
          const bool grabbed = ev.xkey.window == root;
          line(std::string(grabbed ? "grab " : "key ") +
               (ev.type == KeyPress ? "press " : "release ") + keysym_name(sym) +
               " state=" + hex(ev.xkey.state) +
               (grabbed ? "" : " keycode=" + std::to_string(ev.xkey.keycode)));
          break;
        }
        case ButtonPress:
        case ButtonRelease:
          line(std::string("button ") + (ev.type == ButtonPress ? "press " : "release ") +
               std::to_string(ev.xbutton.button) + " state=" + hex(ev.xbutton.state));
          break;
        case FocusIn:
          line("focus in");
          break;
        case FocusOut:
          line("focus out");
          break;
        default:
          break;
      }
    }
    pollfd fds[2] = {{xfd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, readiness.wait_ms()) == 0) readiness.ask_again();
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buf[64];
      if (read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
    }
  }
  XCloseDisplay(dpy);
  return 0;
}
