// What the harness's stand-ins for another application (observer.cpp, batch_reader.cpp) share:
// their report lines, and their way of becoming the active window.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <string>

namespace stand_in {

// One report line, flushed at once: the test reads them as they come.
inline void line(FILE* out, const std::string& s) {
  std::fputs(s.c_str(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

inline std::string hex(unsigned long v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
  return "0x" + std::string(buf, end);
}

inline Window active_window(Display* dpy, Atom net_active) {
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  Window w = 0;
  if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), net_active, 0, 1, False, XA_WINDOW, &type,
                         &format, &n, &after, &data) == Success && data && n == 1) {
    w = *reinterpret_cast<unsigned long*>(data);
  }
  if (data) XFree(data);
  return w;
}

// The stand-in's one window, of this process (its _NET_WM_PID), that takes the keyboard focus;
// not mapped yet.
inline Window make_window(Display* dpy, const std::string& title, int x, int y,
                          unsigned long paint) {
  const Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), x, y, 400, 300, 0, 0, paint);
  XStoreName(dpy, win, title.c_str());
  const long pid = getpid();
  XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(dpy, win, &hints);
  return win;
}

// When the stand-in's window is ready: mapped and, with `focus`, the active window, which it
// asks the window manager for as a taskbar does, on the user's behalf.
class Readiness {
 public:
  Readiness(Display* dpy, Window win, bool focus)
      : dpy_(dpy), win_(win), focus_(focus), net_active_(XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False)) {}

  // The window was mapped, or `atom` of the root window changed: true the first time it is ready.
  bool mapped() {
    mapped_ = true;
    return check();
  }
  bool root_changed(Atom atom) { return atom == net_active_ && check(); }
  // How long the caller's wait for events may last: while it waits for the focus, the request is
  // sent again now and then (ask_again), for a window manager may drop one sent while it was still
  // managing the new window.
  int wait_ms() const { return focus_ && !ready_ ? 200 : -1; }
  void ask_again() {
    if (focus_ && !ready_ && mapped_) ask();
  }

 private:
  bool check() {
    if (ready_ || !mapped_) return false;
    if (focus_) {
      if (!asked_) ask();
      if (active_window(dpy_, net_active_) != win_) return false;
    }
    ready_ = true;
    return true;
  }
  void ask() {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win_;
    ev.xclient.message_type = net_active_;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2;
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, DefaultRootWindow(dpy_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(dpy_);
    asked_ = true;
  }

  Display* dpy_;
  Window win_;
  bool focus_;
  Atom net_active_;
  bool mapped_ = false, ready_ = false, asked_ = false;
};

}  // namespace stand_in
