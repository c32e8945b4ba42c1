// The X server going away (a session that ends, a display that crashes) while a process of the
// program holds what its pages have not written yet.
//
// Xlib's default, and GDK's own handler for the toolkit's connection, end the process the moment a
// connection breaks (GDK with _exit(1)): the program then never asks its pages for what they hold,
// and a web process ends with its page in it. Guarded, the toolkit's connection is marked broken
// instead (libX11's exit handler returns, so Xlib makes every later call on it return at once),
// its socket is swapped for one that never wakes the main loop (a closed socket would wake it at
// every turn), and the process goes on: the program quits as a signal makes it quit, and a web
// process keeps its page for that quit's questions.
//
// Every other connection of the process that breaks (the program's own, each on a thread of its
// own: the watchdog's, the input's) holds its thread from then on, until the process ends: Xlib
// ends the process when the handler returns from any connection whose exit handler is its own.
// One that breaks on the guarded connection's thread could not wait without holding that thread
// too, and ends the process as before.
//
// Call once, on the thread that runs the toolkit's main loop, after the toolkit has opened its
// display (GDK puts its handler in place then). `lost` runs once, on the thread that met the loss,
// from inside Xlib: it must make no X call and should only hand the news to the main loop. Nothing
// here fails.
#pragma once

typedef struct _XDisplay Display;

namespace mirvane {

void guard_display_loss(Display* dpy, void (*lost)(void* data), void* data);

}  // namespace mirvane
