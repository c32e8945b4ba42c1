// Recording stand-ins for the input seams, for tests. Every fake writes what it was asked to do
// into one shared journal, so a test reads the whole sequence of presses, waits and window steps
// in the order they happened; the window steps come from shell::testing::FakeApp built on the
// same journal.
#pragma once

#include <cctype>
#include <charconv>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "desktop/input/delivery.h"
#include "desktop/input/keys.h"
#include "shell/testing/fake_app.h"

namespace mirvane::desktop::input::testing {

using Journal = shell::testing::Journal;

// Upper-case hexadecimal, at least two digits.
inline std::string hex(unsigned v) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string out(buf, end);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out.size() < 2 ? "0" + out : out;
}

// "keys +A2 +A0 +5A": one line per batch; '+' press, '-' release, 'e' extended, 't' a typed
// character's modifier.
class FakeSink final : public InputSink {
 public:
  explicit FakeSink(Journal& j) : j_(j) {}
  void send_keys(std::span<const KeyEvent> events) override {
    std::string line = "keys";
    for (const KeyEvent& e : events) {
      line += (e.flags & kKeyEventUp) ? " -" : " +";
      line += hex(e.vk);
      if (e.flags & kKeyEventExtended) line += "e";
      if (e.typed_modifier) line += "t";
    }
    j_.push_back(line);
  }
  void send_mouse(std::span<const MouseEvent> events) override {
    std::string line = "mouse";
    for (const MouseEvent& e : events) line += " " + hex(e.flags) + "/" + std::to_string(e.data);
    j_.push_back(line);
  }

 private:
  Journal& j_;
};

// `missing`: codes the keyboard has no key for.
class FakeLayout final : public KeyboardLayout {
 public:
  std::map<char16_t, LayoutKey> keys;
  std::set<std::uint16_t> missing;
  std::optional<LayoutKey> find_key(char16_t unit) override {
    auto it = keys.find(unit);
    if (it == keys.end()) return std::nullopt;
    return it->second;
  }
  bool has_key(std::uint16_t code) override { return missing.count(code) == 0; }
};

class FakeClock final : public Clock {
 public:
  explicit FakeClock(Journal& j) : j_(j) {}
  void sleep_for(std::chrono::milliseconds d) override {
    j_.push_back("wait " + std::to_string(d.count()));
  }

 private:
  Journal& j_;
};

// Windows are numbers; `refuses` lists windows whose activation the desktop ignores. The window
// in front has the keyboard focus once `focus_lags` more looks have found it without it (never
// for a window of `never_focused`); "read <w>" is the wait for the application of `w` to read its
// input, which one of `unasked` cannot be asked to do.
class FakeDesktop final : public ForegroundDesktop {
 public:
  explicit FakeDesktop(Journal& j) : j_(j) {}
  std::set<WindowId> alive;
  std::set<WindowId> refuses;
  std::set<WindowId> never_focused;
  std::set<WindowId> unasked;
  int focus_lags = 0;
  WindowId front = 0;

  bool is_window(WindowId w) override { return alive.count(w) != 0; }
  void activate(WindowId w) override {
    j_.push_back("activate " + std::to_string(w));
    if (alive.count(w) && !refuses.count(w)) front = w;
  }
  WindowId foreground() override { return front; }
  bool has_keyboard_focus(WindowId w) override {
    if (w != front || never_focused.count(w)) return false;
    if (focus_lags > 0) {
      --focus_lags;
      return false;
    }
    return true;
  }
  bool wait_until_read(WindowId w, std::chrono::milliseconds) override {
    if (unasked.count(w)) return false;
    j_.push_back("read " + std::to_string(w));
    return true;
  }

 private:
  Journal& j_;
};

}  // namespace mirvane::desktop::input::testing
