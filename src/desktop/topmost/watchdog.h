// The always-on-top watchdog's decisions, apart from any window system.
//
// Every webview window of the application is meant to float above ordinary windows. Each tick
// the watchdog checks every window that is not exempt: it is healthy when it still carries the
// topmost bit and no visible ordinary window above it covers it; otherwise it is "sunk" and is
// put back on top (one topmost request the first time, a remove-then-add pair from the second
// consecutive time on, which also lifts it over the other topmost windows). A fullscreen window
// over it is a case of its own: window managers stack a focused fullscreen window over every
// window that asks to stay on top, so asking again cannot win; the window is instead kept over
// that fullscreen window for as long as it stays one over it (`keep_over`). Requests are only
// requests: the check then waits, a bounded while, for the window system to show it back on top,
// and the log says "ok" only once it does, otherwise what the check saw. What it does is
// written, throttled, to "topmost-watchdog.log" in the application-data folder.
//
// A window above counts only where it covers some of ours on screen (their frames overlap): a
// stacking order is global, and a window on another monitor, fullscreen or not, hides nothing of
// ours however high it stands.
//
// The stacking order is read through `StackingModel`; the X11 model lives in x11/, a scripted
// one stands in for it in tests. `TopmostWatchdog` is used by the watchdog thread alone and
// takes no locks; the exempt list is handed to each tick as a copy. Nothing here fails: a
// window that cannot be examined is skipped, a refused request shows up in the log line, a log
// line that cannot be written is lost.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"

namespace mirvane::desktop {

inline constexpr std::chrono::milliseconds kTopmostCheckInterval{500};
// A log past this size is deleted before the next line is written, so it starts over.
inline constexpr std::uintmax_t kTopmostLogLimit = 262'144;
// Blocker titles are cut to this many UTF-16 units (the size of the title buffer, less its NUL).
inline constexpr std::size_t kBlockerTitleUnits = 127;
inline constexpr const char* kTopmostLogName = "topmost-watchdog.log";
// How long a check waits for the window system to carry its request out before it logs what it
// sees. Window managers answer in milliseconds; half a period leaves the next tick its time.
inline constexpr std::chrono::milliseconds kTopmostSettleTime{250};

// A window of any client, as the stacking model names it (an X window id for X11).
using StackWindow = std::uint64_t;

// A window's frame on screen, in the root window's pixels: what the window manager draws of it,
// decorations included.
struct ScreenRect {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// Whether the two share at least one pixel; an empty rectangle shares none.
bool overlaps(const ScreenRect& a, const ScreenRect& b);

// The window system's stacking order, as far as the watchdog needs it. Called from the watchdog
// thread only. The model may cache what it reads between `begin_tick` calls.
class StackingModel {
 public:
  virtual ~StackingModel() = default;

  // Called once at the start of every tick, before its checks.
  virtual void begin_tick() {}

  // Whether `w` is in the topmost layer; nullopt when the window cannot be examined right now
  // (not realized yet, or being destroyed), which skips its check.
  virtual std::optional<bool> topmost_bit(const shell::WindowInfo& w) = 0;
  // The windows stacked above `w`, nearest first; empty when none or when `w` is not stacked.
  virtual std::vector<StackWindow> windows_above(const shell::WindowInfo& w) = 0;

  // Facts about a window above. A window that vanished answers false / 0 / "".
  virtual bool is_topmost(StackWindow window) = 0;
  virtual bool is_visible(StackWindow window) = 0;
  virtual std::uint32_t pid(StackWindow window) = 0;
  // The title as the window gives it (UTF-8, possibly invalid or long).
  virtual std::string title(StackWindow window) = 0;
  // Whether a window above is in the fullscreen state.
  virtual bool is_fullscreen(StackWindow window) = 0;
  // The frame of any window, ours (its `native_id`) or one above; nullopt when it cannot be
  // read (the window is gone).
  virtual std::optional<ScreenRect> frame(StackWindow window) = 0;

  // Asks for `w` to enter (`on`) or leave the topmost layer, without moving, sizing, showing or
  // activating it. Returns 0 on success, otherwise the (non-zero) error number.
  virtual std::uint32_t set_topmost(const shell::WindowInfo& w, bool on) = 0;
  // Asks for `w` to be kept above the fullscreen window `over` for as long as that one stays a
  // visible fullscreen window over `w`, without moving, sizing, showing, raising or activating
  // either; the model lets go by itself afterwards. Returns 0 on success, otherwise the error
  // number.
  virtual std::uint32_t keep_over(const shell::WindowInfo& w, StackWindow over) = 0;

  // Waits until the window system reports a change of the stacking order or of a window's
  // state, at most `within`. True when one came: what was read before is read again.
  virtual bool await_change(std::chrono::milliseconds within) = 0;

  // The pause between two ticks, `period` long. A model that keeps windows over fullscreen ones
  // lets go of them during it the moment they no longer hold (what the window manager does to a
  // fullscreen window it does to the windows kept over it); by default it only sleeps.
  virtual void rest(std::chrono::milliseconds period);
};

// The first visible window above one of ours that is not itself topmost and covers some of it.
struct Blocker {
  std::uint32_t pid = 0;
  std::string title;  // already cut by `cut_title`
  StackWindow window = 0;
  bool fullscreen = false;
  bool operator==(const Blocker&) const = default;
};

// How a sunk window is put back on top.
enum class Remedy {
  Topmost,        // one topmost request: the first time
  RemoveThenAdd,  // from the second consecutive time on
  OverFullscreen, // under a fullscreen window: kept over it (plus a topmost request without the bit)
};

// What a check saw once its request had had its time, when the window was not back on top.
struct Sight {
  bool bit_topmost = false;
  std::optional<Blocker> blocker;
  bool operator==(const Sight&) const = default;
};

// Walks `windows_above(w)` nearest first and answers the blocker, if any. When the frame of `w`
// cannot be read, every visible ordinary window above counts, as the stacking order alone says.
std::optional<Blocker> find_blocker(StackingModel& model, const shell::WindowInfo& w);

// The first `kBlockerTitleUnits` UTF-16 units of `utf8`, back in UTF-8. Invalid input bytes and
// a surrogate pair split by the cut come out as U+FFFD.
std::string cut_title(std::string_view utf8);

// The log lines, without their time stamp.
std::string watchdog_start_line(std::uint32_t pid);
// `error` is 0 when the last request succeeded, otherwise its error number; `still` is what the
// check saw afterwards when the window was not back on top (none: it was, or a request failed).
std::string sunk_line(std::string_view label, bool bit_topmost, const std::optional<Blocker>& blocker,
                      Remedy remedy, std::uint32_t error, const std::optional<Sight>& still);
std::string recovery_line(std::string_view label, std::uint32_t count);

// "[seconds.millis] " for `now`; a time before 1970 gives "[0.000] ".
std::string log_timestamp(std::chrono::system_clock::time_point now);

// Appends "[seconds.millis] message\n" to the log in the application-data folder, creating the
// folder when missing and deleting a log that has grown past `kTopmostLogLimit` first. Every
// failure (unknown folder, size query, deletion, open, write) loses the line silently. The file
// is opened and closed for each line. Watchdog thread only.
void append_watchdog_log(const shell::AppHandle& app, std::string_view message,
                         std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The checks and the consecutive-failure counters of one watchdog thread.
class TopmostWatchdog {
 public:
  using LogFn = std::function<void(std::string_view message)>;

  // `model` must outlive the watchdog.
  TopmostWatchdog(StackingModel& model, LogFn log);

  // One pass: `begin_tick`, then a check of every window whose label is not in `exempt`
  // (exact comparison).
  void tick(const std::vector<std::string>& exempt, const std::vector<shell::WindowInfo>& windows);

  // Consecutive sunk checks per label; a label is present only while its window is sunk. A
  // window that closes while sunk keeps its entry, and a later window with its label reports the
  // old count when it is first found healthy.
  const std::map<std::string, std::uint32_t>& fail_counts() const { return fail_counts_; }

 private:
  void check(const shell::WindowInfo& w);
  // After a request: none once `w` shows back on top within kTopmostSettleTime, else what the
  // last look saw (`before` when the window could no longer be examined).
  std::optional<Sight> settle(const shell::WindowInfo& w, const Sight& before);

  StackingModel& model_;
  LogFn log_;
  std::map<std::string, std::uint32_t> fail_counts_;
};

}  // namespace mirvane::desktop
