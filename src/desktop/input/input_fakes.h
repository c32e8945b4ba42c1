// Recording stand-ins for the input seams, for tests. Every fake writes what it was asked to do
// into one shared journal, so a test reads the whole sequence of presses, waits and window steps
// in the order they happened.
#pragma once

#include <cctype>
#include <charconv>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "desktop/input/delivery.h"
#include "desktop/input/keys.h"
#include "shell/app.h"

namespace mirvane::desktop::input::testing {

using Journal = std::vector<std::string>;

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

class FakeLayout final : public KeyboardLayout {
 public:
  std::map<char16_t, LayoutKey> keys;
  std::optional<LayoutKey> find_key(char16_t unit) override {
    auto it = keys.find(unit);
    if (it == keys.end()) return std::nullopt;
    return it->second;
  }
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

// Windows are numbers; `refuses` lists windows whose activation the desktop ignores.
class FakeDesktop final : public ForegroundDesktop {
 public:
  explicit FakeDesktop(Journal& j) : j_(j) {}
  std::set<WindowId> alive;
  std::set<WindowId> refuses;
  WindowId front = 0;

  bool is_window(WindowId w) override { return alive.count(w) != 0; }
  void activate(WindowId w) override {
    j_.push_back("activate " + std::to_string(w));
    if (alive.count(w) && !refuses.count(w)) front = w;
  }
  WindowId foreground() override { return front; }

 private:
  Journal& j_;
};

// Only the window operations are real; `on_hide` and `on_show` play the window manager (focusing
// what was beneath the hidden window, or a window that takes the focus when it is shown).
class FakeApp : public shell::AppHandle {
 public:
  explicit FakeApp(Journal& j) : j_(j) {}
  std::set<std::string, std::less<>> labels{"main"};
  std::function<void()> on_hide;
  std::function<void()> on_show;

  Result<std::filesystem::path> folder(shell::Folder) const override {
    return make_error("unknown path");
  }
  void emit(std::string_view, std::string) override {}
  void emit_to(std::string_view, std::string_view, std::string) override {}
  bool has_window(std::string_view label) override { return labels.count(label) != 0; }
  std::vector<shell::WindowInfo> windows() override { return {}; }
  Result<void> focus_window(std::string_view label) override { return step("focus", label); }
  Result<void> show_window(std::string_view label, bool activate) override {
    auto r = step(activate ? "show+activate" : "show", label);
    if (on_show) on_show();
    return r;
  }
  Result<void> hide_window(std::string_view label) override {
    auto r = step("hide", label);
    if (on_hide) on_hide();
    return r;
  }
  Result<void> set_focusable(std::string_view label, bool focusable) override {
    return step(focusable ? "focusable" : "unfocusable", label);
  }
  Result<void> set_always_on_top(std::string_view, bool) override { return {}; }
  Result<void> request_close(std::string_view) override { return {}; }
  Result<void> move_resize_physical(std::string_view, int, int, int, int) override { return {}; }
  std::optional<std::vector<std::filesystem::path>> open_dialog(
      std::string_view, const shell::DialogOptions&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> save_dialog(std::string_view,
                                                   const shell::DialogOptions&) override {
    return std::nullopt;
  }
  Result<void> open_url(std::string_view) override { return {}; }
  Result<void> open_path(const std::filesystem::path&) override { return {}; }
  void run_on_main(std::function<void()> fn) override { fn(); }
  bool on_main_thread() const override { return true; }
  void spawn_task(std::function<void()> fn) override { fn(); }

 private:
  Result<void> step(const char* what, std::string_view label) {
    j_.push_back(std::string(what) + " " + std::string(label));
    if (!labels.count(label)) return make_error("window not found");
    return {};
  }
  Journal& j_;
};

}  // namespace mirvane::desktop::input::testing
