/*
 * Returns the focus to the application the user was in and sends input around that step.
 * hand_back_focus tries the stored window directly and otherwise hides the calling window; keys
 * and media actions reach it as a callback, run once on whichever path is taken. A refused key
 * passes an empty callback, so the focus still moves but nothing is sent.
 */
#include "desktop/input/delivery.h"

#include <vector>

#include "desktop/input/chord.h"

namespace mirvane::desktop::input {
namespace {

// At once when it is there already: the wait costs nothing on the usual path.
bool keyboard_focus_arrives(KeyDelivery& d, WindowId w) {
  // Checks before it sleeps and once more at the limit: 150 ms in steps of 10 ms gives up to 16
  // checks and 15 sleeps.
  for (auto waited = std::chrono::milliseconds(0);; waited += kFocusPoll) {
    if (d.desktop.has_keyboard_focus(w)) return true;
    if (waited >= kFocusWait) return false;
    d.clock.sleep_for(kFocusPoll);
  }
}

}  // namespace

void hand_back_focus(KeyDelivery& d, shell::AppHandle& app, std::string_view label,
                     const std::function<void(WindowId)>& send) {
  if (d.start_tracker) d.start_tracker();
  const WindowId h = d.stored_foreign_window ? d.stored_foreign_window() : 0;

  if (h != 0 && d.desktop.is_window(h)) {
    d.desktop.activate(h);
    d.clock.sleep_for(kActivationWait);
    // Nothing to send needs no keyboard: the application is in front.
    if (d.desktop.foreground() == h && (!send || keyboard_focus_arrives(d, h))) {
      if (send) send(h);
      // The calling window was not hidden on this path, so nothing is left to restore.
      return;
    }
  }

  // Stays empty when the label names no window, so the restore step does not show one that was not
  // hidden here.
  std::optional<std::string_view> window;
  if (app.has_window(label)) {
    window = label;
    (void)app.hide_window(label);
  }
  d.clock.sleep_for(kActivationWait);
  // Whatever the window manager focused now, possibly another window of ours: the keys go there.
  const WindowId t = d.desktop.foreground();
  if (send) {
    if (t != 0) (void)keyboard_focus_arrives(d, t);
    send(t);
    d.clock.sleep_for(kSettleWait);
  }
  // t was read before the window returns, so it can be activated again if showing the window takes
  // the focus.
  restore_focus_after_input(d.desktop, app, window, t);
  d.clock.sleep_for(kSettleWait);
}

std::string deliver_keys(KeyDelivery& d, shell::AppHandle& app, std::string_view label,
                         std::span<const KeyStroke> presses) {
  hand_back_focus(d, app, label, [&](WindowId target) {
    send_key_presses(d.sink, presses);
    // Target 0 short-circuits to the fixed pause, as there is no window to ask.
    if (target == 0 || !d.desktop.wait_until_read(target, kReadWait)) d.clock.sleep_for(kHoldWait);
    send_key_releases(d.sink, presses);
  });
  return "ok";
}

void restore_focus_after_input(ForegroundDesktop& desktop, shell::AppHandle& app,
                               std::optional<std::string_view> window, WindowId target) {
  // Focusable goes off before the window is shown and on again after, so it asks for no focus on
  // its return but can take it later.
  if (window) {
    (void)app.set_focusable(*window, false);
    (void)app.show_window(*window, /*activate=*/false);
    (void)app.set_focusable(*window, true);
  }
  if (target != 0 && desktop.foreground() != target) desktop.activate(target);
}

std::string simulate_key(KeyDelivery& d, KeyboardLayout& layout, shell::AppHandle& app,
                         std::string_view key) {
  // No chord rules here: "CapsLock" stays Caps Lock, and "A" becomes a plain 41 without Shift.
  const auto parsed = parse_key_name(lower_case(key), layout);
  if (!parsed || !can_press(*parsed, layout)) {
    hand_back_focus(d, app, "main", {});
    return "unsupported key: " + std::string(key);
  }
  std::vector<KeyStroke> presses;
  append_presses(*parsed, presses);
  return deliver_keys(d, app, "main", presses);
}

std::string simulate_keys(KeyDelivery& d, KeyboardLayout& layout, shell::AppHandle& app,
                          std::span<const std::string> keys,
                          std::optional<std::string_view> window_label) {
  const std::string_view label = window_label.value_or("main");
  const ChordPresses chord = chord_presses(keys, layout);
  if (chord.unpressable || chord.presses.empty()) {
    hand_back_focus(d, app, label, {});
    return chord.unpressable ? "unsupported key: " + *chord.unpressable : "no valid keys";
  }
  return deliver_keys(d, app, label, chord.presses);
}

std::string press_media_button(KeyDelivery& d, shell::AppHandle& app, std::string_view action) {
  std::string reply;
  // Capturing reply by reference works because either path runs the callback before
  // hand_back_focus returns.
  hand_back_focus(d, app, "main", [&](WindowId) { reply = simulate_media(d.sink, action); });
  return reply;
}

std::string press_mouse_button(KeyDelivery& d, shell::AppHandle& app, std::string_view action) {
  std::string reply = simulate_mouse(d.sink, action);
  hand_back_focus(d, app, "main", {});
  return reply;
}

}  // namespace mirvane::desktop::input
