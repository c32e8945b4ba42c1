// The four input commands' bodies and the foreground tracker's starter, on the X11 executor.
//
// Main thread (synchronous commands). No body ever rejects: each answers its reply text, which the
// dispatcher sends as a JSON string. Each hands the keyboard focus back to the application that
// was in front, whatever it answers, and blocks the main thread for the waits that takes (see
// delivery.h).
// Link: mirvane_input.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"

namespace mirvane::desktop::input {

// Starts the foreground tracker thread on the first call in the process; later calls return at
// once. A thread that cannot be created stops the program with "failed to spawn thread".
void start_foreground_tracker();

// "ok", or "unsupported key: " followed by `key` as received (a key the vocabulary refuses or
// the keyboard has no key for).
std::string do_simulate_key(shell::AppHandle& app, std::string_view key);
// "ok", "no valid keys", or "unsupported key: " followed by the first key (as received) that the
// keyboard has no key for. `window_label` none means "main".
std::string do_simulate_keys(shell::AppHandle& app, const std::vector<std::string>& keys,
                             const std::optional<std::string>& window_label);
// "ok", or "unknown action: " followed by `action` as received. The dock's `main` is the calling
// window.
std::string do_simulate_media(shell::AppHandle& app, std::string_view action);
// "ok", or "unknown mouse action: " followed by `action` as received. The dock's `main` is the
// calling window.
std::string do_simulate_mouse(shell::AppHandle& app, std::string_view action);

}  // namespace mirvane::desktop::input
