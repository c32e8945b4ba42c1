// The process's one X error trap for the connections Mirvane opens itself. Xlib's default
// handler ends the program, yet a window that vanishes between two requests (a closed window's
// pid, a stored foreground window that is gone, a lens torn down mid-frame) is normal here. The
// handler slot is process-wide, so every area traps through this file; traps of their own would
// chain into each other.
//
// Any thread. The first trap_errors installs the handler, once, and it stays until the process
// ends. An error on a trapped connection is recorded (its code and a running count) and goes no
// further. An error on any other connection goes to the handler that was installed before ours
// (GDK's, for the toolkit's own connection); when that was Xlib's default it is dropped, since
// passing it on would end the program. Nothing here fails: a connection that is not trapped
// reads as one without errors.
#pragma once

#include <cstdint>

typedef struct _XDisplay Display;

namespace mirvane::desktop::x11 {

// Installs the handler now, if it is not yet. The program calls it on the main thread before its
// background threads start: GDK's own error traps swap the handler slot on the main thread and
// put back what they found, so a first install from a worker thread in between would be undone.
void install_error_trap();

// Records the errors of `dpy` from now on, starting from none. Call right after XOpenDisplay,
// before any request that can fail.
void trap_errors(Display* dpy);
// Forgets `dpy`; its later errors are handled as any other connection's. Call before
// XCloseDisplay: the next connection opened may get the same address.
void untrap_errors(Display* dpy);

// The code of the last error recorded for `dpy` since the previous take (0: none), which this
// clears. Sees only errors that have arrived, so the caller's last request must have been a
// round trip (a request with a reply, or an XSync).
int take_trapped_error(Display* dpy);
// The same after an XSync, for requests that have no reply.
int sync_and_take_error(Display* dpy);

// Errors recorded for `dpy` since trap_errors; takes do not reset it. Compare two readings
// around a batch of requests (XSync before the second) to learn whether any of them failed.
std::uint64_t trapped_error_count(Display* dpy);
// Errors recorded on all trapped connections since the process started.
std::uint64_t trapped_error_total();

}  // namespace mirvane::desktop::x11
