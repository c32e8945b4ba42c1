// Links, shortcuts and window steps: handing web addresses and paths to the desktop's default
// handlers, one animation step of a pinned note, closing the configurator, and quitting.
//
// Main thread (the dispatcher runs them synchronously). The open commands never fail towards the
// view: a failure is one Spanish line on standard error and the reply stays null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/app.h"

namespace mirvane::commands::windows {

// The donation page opened by open_paypal, a build setting (MIRVANE_DONATION_URL).
std::string_view donation_page_url();

// True for the address schemes a view may open: http, https, mailto and tel (any letter case).
// Anything else (file:, custom handlers that launch programs, a bare word) is refused, so a page
// cannot make the desktop run something through a link.
bool url_scheme_allowed(std::string_view url);

void open_url(shell::AppHandle& app, std::string_view url);
void open_update_url(shell::AppHandle& app, std::string_view url);
void open_paypal(shell::AppHandle& app);
// Whether a (trimmed) shortcut target is a web address: it begins with "http://" or "https://"
// in any letter case (schemes are case-insensitive), as the drawer's and the dock's icons take it.
bool is_web_target(std::string_view target);

// Trims Unicode white space; nothing left: nothing happens. A web address (is_web_target) opens
// as an address, anything else as a file-system path, handed over as one path (no shell).
void open_shortcut(shell::AppHandle& app, std::string_view target);

// A coordinate as the pinned note animates it: rounded half away from zero, NaN as 0, clamped
// to the signed 32-bit range.
std::int32_t tween_round(double v);

struct TweenGeometry {
  int x, y, w, h;
};
// The rounded values limited to what an X server accepts: sizes 1..32767, positions
// -32768..32767 (a zero or oversized size is a fatal X error in GTK).
TweenGeometry tween_geometry(double x, double y, double w, double h);

// Moves and sizes the window `label` in one step, without activating it or restacking it.
// Error: the shell's text when the window is gone, "stik_tween_step: SetWindowPos falló" when
// the move itself fails.
Result<void> stik_tween_step(shell::AppHandle& app, std::string_view label, double x, double y,
                             double w, double h);

// Requests the close of the window "configurator" (none open: nothing to do). Error: the shell's
// text when the request cannot be posted.
Result<void> close_configurator(shell::AppHandle& app);

// Ends the program with code 0 once its windows' pages have written what they hold (AppHandle's
// quit: a second at most).
void exit_app(shell::AppHandle& app);

}  // namespace mirvane::commands::windows
