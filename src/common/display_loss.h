// The X server going away (a session that ends, a display that crashes) while a process of the
// program holds what its pages have not written yet.
//
// Xlib's default, and GDK's own handler for the toolkit's connection, end the process the moment a
// connection breaks (GDK with _exit(1)): the program then never asks its pages for what they hold,
// and a web process ends with its page in it. Guarded, the toolkit's connection is marked broken
// instead (libX11's exit handler returns), its socket is swapped for one that never wakes the main
// loop (a closed socket would wake it at every turn), and the process goes on: the program quits as
// a signal makes it quit, and a web process keeps its page for that quit's questions.
//
// A broken connection makes a request return at once, and nothing more: a call that reads a reply
// returns its failure with its outputs left as they were (GDK's pointer query then frees a pointer
// it never got, and its window geometry reads garbage), and a call that waits for an event waits
// for good (GDK's server time spins in XIfEvent). So from the loss on, nothing of the process may
// make such a call on the toolkit's connection: display_lost() says when that is, and the toolkit's
// own drawing must be stopped by `lost` (it runs inside the very call that met the loss, before
// that call goes on).
//
// Every other connection of the process that breaks (the program's own, each on a thread of its
// own: the watchdog's, the input's) holds its thread from then on, until the process ends: Xlib
// ends the process when the handler returns from any connection whose exit handler is its own.
// One that breaks on the guarded connection's thread could not wait without holding that thread
// too, and ends the process as before.
//
// Call once, on the thread that runs the toolkit's main loop, after the toolkit has opened its
// display (GDK puts its handler in place then). `lost` runs once, on the thread that met the loss,
// from inside Xlib: it must make no X call; it may stop what would make one and hand the news to
// the main loop. Nothing here fails.
#pragma once

typedef struct _XDisplay Display;

namespace mirvane {

void guard_display_loss(Display* dpy, void (*lost)(void* data), void* data);

// True once the guarded connection has broken, from any thread: set before `lost` runs, and never
// cleared.
bool display_lost();

}  // namespace mirvane
