// How a window of ours goes: its page writes what it holds first, and the wait for it is bounded.
//
// A page keeps edits it has not written yet (a note typed a moment ago, a drawer entry just
// pasted, a settings save waiting for its quiet time), and once its window is gone no call of
// its can reach the native side. So every way a window goes asks its page first, through the
// bridge (`window.__mirvaneClosing(reason)`, bridge_script.h), and carries on when the page has
// answered, or after kCloseAnswerMs whatever the page does: a hung page never keeps a window, or
// the program, alive for long.
//
// The keys first. The engine hands a view its keys one at a time, each once the page has taken
// the one before, while the question goes to the page at once: asked right after the last keys
// (Alt+F4 or a script's close a moment after typing), the page would answer before those keys
// reached it, and they would be lost with the window. So a window that has had keys since they
// last all reached its page is first sent a marker behind them, a key event that means nothing
// to a page (no key symbol, no key code) and that the engine hands back once the page has taken
// it and everything before it; the page is asked then. The engine hands it back to GTK, which
// gives it to the window, or, while a grab holds the window's group (a box over it, a file
// chooser, a <select>'s list), to the grab's window: it is seen wherever it lands. Each marker has
// a number of its own (portable/key_markers.h), and each question waits for its own marker or a
// later one, never for an older one that did not come back. A window whose keys have all reached
// its page is asked at once. However slowly a loaded machine lets a page take its keys, it is
// waited for while it answers a script of nothing (which overtakes the keys): one that has not
// answered for kPageStuckMs is hung, and is asked at once; kKeysReachPageMs is the longest wait (a
// page that takes the marker for itself never gives it back). The bound for the answer runs from
// the question on.
//
// The reasons the page is told:
//   "close"    the shell was asked to close the window (its own page, another window, a command):
//              whoever asked has done what the window's own close does; the page writes what it
//              holds. The window leaves the screen once its keys are in (at once without any) and
//              is destroyed after the answer.
//   "outside"  the window manager closed it (Alt+F4, a script's close request): the page does
//              what the window's own close does (its close button, the dock's button, its switch)
//              and writes what it holds; then the window is destroyed. A page that does not
//              answer in time cannot have done that: the window is destroyed all the same, and
//              "window-close-unanswered" {label} goes to the dock's window (main), which clears
//              what it can of the window's state. The dock's own window (kProgramWindow) closed
//              so quits the program instead, as its Exit does, however its page answers: without
//              the dock nothing of the program could be reached.
//   "quit"     the program ends: every window leaves the screen (once its keys are in), every
//              page writes what it holds, and the process ends once all have answered. The dock's
//              page is asked last, once the others have answered: what they hand it as they take
//              their last keys (a name typed into the dock's menu, which the dock saves) reaches it
//              before its own question.
//
// Main thread. A window that is already on its way out ignores a second close (quitting still
// asks its page again).
#pragma once

#include <functional>

#include "shell/facility_host.h"

namespace mirvane::shell {

// The longest wait for a page's answer before its window goes anyway.
inline constexpr unsigned kCloseAnswerMs = 1000;
// Before the question: the longest wait for the window's keys to reach its page, how long a page
// may leave a script of nothing unanswered while they come before it counts as hung, and how often
// that is looked at.
inline constexpr unsigned kKeysReachPageMs = 5000;
inline constexpr unsigned kPageStuckMs = 1000;
inline constexpr unsigned kKeysWatchMs = 100;

// The longest a quit takes (quit_when_written): the keys' wait, then the other pages' answers, then
// the dock's; and how late a loaded machine may start it (the same two seconds that a web process
// gives it before it ends after a signal, web_process/end_signals.h).
inline constexpr unsigned kQuitLongestMs = kKeysReachPageMs + 2 * kCloseAnswerMs;
inline constexpr unsigned kQuitLateStartMs = 2000;

// The dock's window, the program's one way in.
inline constexpr const char* kProgramWindow = "main";

enum class CloseReason { asked, outside, quit };

// The text the page is given for `reason`: "close", "outside" or "quit".
const char* close_reason_text(CloseReason reason);

// Asks the page of `w` to write what it holds for `reason` (once the window's keys have reached
// it), and calls `then(answered)` once on the main loop: true when the page answered, false when
// the wait ran out or the window has no page to ask (then at once). `before_question`, when
// given, runs once the window's keys have reached its page, right before it is asked (at once
// when it has none). `w` may go meanwhile.
void ask_page_before_close(WebWindow* w, CloseReason reason,
                           std::function<void(bool answered)> then,
                           std::function<void()> before_question = {});

// Follows the keys of `w`'s view on their way to its page; call it each time the window gets a
// view (a view made again after its web process ended starts with none on their way).
void watch_page_keys(WebWindow* w);

// Closes `w` as the shell was asked to (reason "close"). `host` (the one `w` belongs to) must
// outlive the wait, as in the two below.
void close_window(FacilityHost& host, WebWindow* w);

// Closes `w` as the window manager asked (reason "outside"), for a window whose record says the
// window manager may close it; for kProgramWindow the program quits (FacilityHost::quit_program).
void close_from_outside(FacilityHost& host, WebWindow* w);

// Hides every window of `host` (each once its keys are in), asks each page to write what it holds
// (reason "quit"), the dock's once every other has answered, and calls `end()` once all have
// answered: after kKeysReachPageMs for the keys and kCloseAnswerMs for the others' answers and as
// much for the dock's, at most. `outside`, when given, is the window the
// window manager closed: it stays on the screen and its page does its own close (reason
// "outside") meanwhile.
void quit_when_written(FacilityHost& host, std::function<void()> end,
                       WebWindow* outside = nullptr);

}  // namespace mirvane::shell
