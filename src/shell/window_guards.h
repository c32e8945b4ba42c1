// What a window keeps through events that are not the user leaving it: the window manager's
// close of a window its record says is not closable, and a focus-out that only means a popup of
// the window's own took the grab. (The end of its page's web process: page_recovery.cpp.)
//
// Main thread; every function is about one WebWindow of the caller's. Nothing here fails: a
// refused close leaves a line on standard error.
#pragma once

#include "shell/facility_host.h"

namespace mirvane::shell {

// Takes the window manager's close request (WM_DELETE_WINDOW) over from GTK: a window whose
// record is not closable refuses it (the functions hint, window_rules.cpp, already hides the
// close from window managers that honour it; openbox ignores that hint for the close and sends
// the request on Alt+F4), and any other goes as its own close would (close_from_outside,
// window_closing.h), never destroyed behind its page's back. That holds while a box, a file
// chooser or a <select>'s list of the window holds GTK's grab too (GTK drops the close then): the
// dock quits the program whatever is up, and another window's boxes and choosers are answered as
// Cancel and go with it. `host` must outlive the window.
void guard_window_close(FacilityHost& host, WebWindow* w);

// True while a popup window of `window`'s own holds the grab, as a <select>'s list does from the
// moment it opens: the focus-out that its keyboard grab causes (X's NotifyGrab, which GDK's focus
// event does not carry) is not the window losing the focus.
bool focus_held_by_own_popup(GtkWindow* window);

}  // namespace mirvane::shell
