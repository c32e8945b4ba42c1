#include "common/display_loss.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace mirvane {
namespace {

struct Guard {
  std::atomic<Display*> display{nullptr};
  std::thread::id main;
  std::atomic<XIOErrorHandler> before{nullptr};
  void (*lost)(void*) = nullptr;
  void* data = nullptr;
  std::atomic<bool> told{false};
};

// Leaked on purpose: threads that are never joined may meet a broken connection while statics go.
Guard& guard() {
  static Guard* g = new Guard();
  return *g;
}

// The connection's socket from now on: the read end of a pipe whose write end stays open, which is
// never readable.
void quiet_socket(Display* dpy) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  dup2(ends[0], ConnectionNumber(dpy));
  close(ends[0]);
  // ends[1] stays open for the life of the process.
}

int on_io_error(Display* dpy) {
  Guard& g = guard();
  if (dpy == g.display.load()) {
    if (!g.told.exchange(true)) {
      quiet_socket(dpy);
      if (g.lost) g.lost(g.data);
    }
    return 0;
  }
  if (std::this_thread::get_id() == g.main) {
    if (XIOErrorHandler before = g.before.load()) return before(dpy);
    _exit(1);
  }
  // Another thread's own connection: the process is about to end or quit, and this thread has
  // nothing left to do.
  for (;;) pause();
}

// Called after on_io_error for the guarded connection: returning leaves it marked broken. Xlib
// still holds the connection's user lock here (made for the exit it expects), which would stop any
// other thread that takes the display's lock for good.
void on_io_error_exit(Display* dpy, void*) { XUnlockDisplay(dpy); }

}  // namespace

void guard_display_loss(Display* dpy, void (*lost)(void* data), void* data) {
  Guard& g = guard();
  if (!dpy || g.display.load()) return;
  g.main = std::this_thread::get_id();
  g.lost = lost;
  g.data = data;
  XSetIOErrorExitHandler(dpy, &on_io_error_exit, nullptr);
  g.display.store(dpy);
  g.before.store(XSetIOErrorHandler(&on_io_error));
}

bool display_lost() { return guard().told.load(); }

}  // namespace mirvane
