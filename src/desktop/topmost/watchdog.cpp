/*
 * Finds windows that have lost their place on top, puts them back and logs the outcome. A tick
 * hands each window that is not exempt to a check, which reads its topmost bit, looks for a window
 * covering it, applies a remedy through the stacking model and, when it is going to log, watches
 * for the effect. A count of failed checks per label chooses the remedy, thins out the log and
 * feeds the recovery line.
 */
#include "desktop/topmost/watchdog.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "common/utf8.h"
#include "fsutil/fsutil.h"

namespace mirvane::desktop {
namespace {

template <typename N>
void append_number(std::string& out, N n) {
  // The longest 64-bit integer takes 20 characters, so the conversion cannot run out of room and
  // its error code is not read.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}


constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i` and advances past it; a malformed sequence (overlong, surrogate,
// out of range, truncated) yields U+FFFD and consumes one byte.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t len = 0;
  char32_t cp = 0;
  // The smallest value that needs this length; anything below it is overlong. C0 80 decodes to 0,
  // under 0x80, and is refused.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + len > s.size()) {
    ++i;
    return kReplacement;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is consumed, so the byte that broke the sequence is decoded afresh: C3
      // 41 gives U+FFFD and then "A".
      ++i;
      return kReplacement;
    }
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += len;
  return cp;
}

}  // namespace

// The limit counts UTF-16 units, not bytes or characters: a code point from 0x10000 up costs two,
// any other one, including the U+FFFD that stands for a malformed byte.
std::string cut_title(std::string_view utf8) {
  std::string out;
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < utf8.size() && units < kBlockerTitleUnits) {
    const char32_t cp = next_code_point(utf8, i);
    if (cp >= 0x10000) {
      // A pair that does not fit leaves its high surrogate alone in the buffer.
      if (units + 2 > kBlockerTitleUnits) {
        append_utf8(out, kReplacement);
        break;
      }
      units += 2;
    } else {
      units += 1;
    }
    append_utf8(out, cp);
  }
  return out;
}

bool overlaps(const ScreenRect& a, const ScreenRect& b) {
  if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return false;
  // Strict comparisons, so windows that only share an edge do not overlap: with x 0 and width 100
  // against x 100, 100 < 100 is false.
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
         b.y < a.y + a.height;
}

void StackingModel::rest(std::chrono::milliseconds period) { std::this_thread::sleep_for(period); }

// Returns the first window in the model's order that is visible, not topmost and overlapping ours.
// If our own frame cannot be read, the overlap test is dropped and the first visible window that
// is not topmost counts; a candidate whose own frame cannot be read is passed over.
std::optional<Blocker> find_blocker(StackingModel& model, const shell::WindowInfo& w) {
  // Frames are read only for windows that could block: most windows above ours are our own
  // topmost ones, and a quiet desktop should cost no geometry requests.
  std::optional<std::optional<ScreenRect>> ours;
  for (StackWindow above : model.windows_above(w)) {
    if (model.is_topmost(above) || !model.is_visible(above)) continue;
    if (!ours) ours = model.frame(w.native_id);
    if (*ours) {
      const std::optional<ScreenRect> theirs = model.frame(above);
      if (!theirs || !overlaps(**ours, *theirs)) continue;
    }
    return Blocker{model.pid(above), cut_title(model.title(above)), above,
                   model.is_fullscreen(above)};
  }
  return std::nullopt;
}

std::string watchdog_start_line(std::uint32_t pid) {
  std::string s = "=== watchdog v2 iniciado (pid ";
  append_number(s, pid);
  s += ", ";
  append_number(s, kTopmostCheckInterval.count());
  s += "ms, detección por z-order real) ===";
  return s;
}

namespace {

// "hundida (bit_topmost=…, tapada por […])": how a sunk window looks.
void append_sunk_state(std::string& s, bool bit_topmost, const std::optional<Blocker>& blocker) {
  s += "hundida (bit_topmost=";
  s += bit_topmost ? "true" : "false";
  s += ", tapada por [";
  if (blocker) {
    s += "pid ";
    append_number(s, blocker->pid);
    s += " «";
    s += blocker->title;
    s += "»";
  } else {
    s += "ventana sin bit (clásico Win10)";
  }
  s += "])";
}

}  // namespace

// An error takes precedence over `still`, and "ok" needs both to be absent. Label "main", bit
// false, no blocker and a plain remedy give a line that starts "main: hundida (bit_topmost=false"
// and ends "→ TOPMOST → ok".
std::string sunk_line(std::string_view label, bool bit_topmost, const std::optional<Blocker>& blocker,
                      Remedy remedy, std::uint32_t error, const std::optional<Sight>& still) {
  std::string s(label);
  s += ": ";
  append_sunk_state(s, bit_topmost, blocker);
  s += " → ";
  switch (remedy) {
    case Remedy::Topmost: s += "TOPMOST"; break;
    case Remedy::RemoveThenAdd: s += "doble NOTOPMOST→TOPMOST"; break;
    case Remedy::OverFullscreen: s += "TRANSIENT_FOR (pantalla completa)"; break;
  }
  s += " → ";
  if (error != 0) {
    s += "SetWindowPos ERR ";
    append_number(s, error);
  } else if (still) {
    s += "sigue ";
    append_sunk_state(s, still->bit_topmost, still->blocker);
  } else {
    s += "ok";
  }
  return s;
}

std::string recovery_line(std::string_view label, std::uint32_t count) {
  std::string s(label);
  s += ": recuperada tras ";
  append_number(s, count);
  s += " intento(s)";
  return s;
}

std::string log_timestamp(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto since = now.time_since_epoch();
  // A clock set before the epoch is written as 0, since the cast to unsigned would turn a negative
  // count into a huge one.
  const std::uint64_t ms =
      since.count() < 0 ? 0 : static_cast<std::uint64_t>(floor<milliseconds>(since).count());
  std::string s = "[";
  append_number(s, ms / 1000);
  s += '.';
  const auto millis = static_cast<unsigned>(ms % 1000);
  // Pads the fraction to three digits: 12007 ms gives 12 and 7, written "[12.007] ".
  if (millis < 100) s += '0';
  if (millis < 10) s += '0';
  append_number(s, millis);
  s += "] ";
  return s;
}

void append_watchdog_log(const shell::AppHandle& app, std::string_view message,
                         std::chrono::system_clock::time_point now) {
  namespace fs = std::filesystem;
  auto folder = app.folder(shell::Folder::AppData);
  if (!folder) return;
  (void)fsutil::make_private_folders(*folder);  // a folder that cannot be made fails the open below
  std::error_code ec;
  const fs::path file = *folder / kTopmostLogName;
  const auto size = fs::file_size(file, ec);
  // Over the limit the whole log is dropped and the open below creates a new one. A missing file
  // sets `ec` and skips this. The size is tested before the append, so the last line may carry the
  // file past the limit.
  if (!ec && size > kTopmostLogLimit) fs::remove(file, ec);

  std::FILE* f = std::fopen(file.c_str(), "ab");
  if (!f) return;
  std::string line = log_timestamp(now);
  line += message;
  line += '\n';
  (void)std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
}

TopmostWatchdog::TopmostWatchdog(StackingModel& model, LogFn log)
    : model_(model), log_(std::move(log)) {}

void TopmostWatchdog::tick(const std::vector<std::string>& exempt,
                           const std::vector<shell::WindowInfo>& windows) {
  model_.begin_tick();
  for (const auto& w : windows) {
    bool is_exempt = false;
    for (const auto& label : exempt) {
      if (label == w.label) {
        is_exempt = true;
        break;
      }
    }
    if (!is_exempt) check(w);
  }
}

void TopmostWatchdog::check(const shell::WindowInfo& w) {
  const std::optional<bool> bit = model_.topmost_bit(w);
  // Without a readable bit nothing is decided, and the label's failure count stays as it was.
  if (!bit) return;
  const std::optional<Blocker> blocker = find_blocker(model_, w);

  // Both are needed: a window that has the bit but is covered still counts as sunk.
  if (*bit && !blocker) {
    if (auto it = fail_counts_.find(w.label); it != fail_counts_.end()) {
      const std::uint32_t count = it->second;
      fail_counts_.erase(it);
      log_(recovery_line(w.label, count));
    }
    return;
  }

  // A new label starts at 0, so its first failure gives 1. The entry goes only on recovery, so
  // ticks spent exempt do not reset it.
  const std::uint32_t count = ++fail_counts_[w.label];
  std::uint32_t error = 0;
  Remedy remedy = Remedy::Topmost;
  if (blocker && blocker->fullscreen) {
    remedy = Remedy::OverFullscreen;
    if (!*bit) error = model_.set_topmost(w, true);
    // Runs only if the bit was already set or has just been set without error; otherwise the first
    // error is the one logged.
    if (error == 0) error = model_.keep_over(w, blocker->window);
  } else {
    // Leaving the layer and entering it again puts the window at the top of the topmost
    // windows, which a plain request for a window already marked topmost would not do.
    if (count >= 2) {
      remedy = Remedy::RemoveThenAdd;
      error = model_.set_topmost(w, false);
    }
    if (error == 0) error = model_.set_topmost(w, true);
  }
  // The wait for the window system is only for the line: a window that keeps sinking is logged
  // now and then, and waiting at every tick for each such window would hold up the others.
  if (count >= 4 && count % 20 != 0) return;
  // Counts 1, 2, 3, 20, 40 and so on get here; the remedy above was applied at the others too.
  std::optional<Sight> still;
  if (error == 0) still = settle(w, Sight{*bit, blocker});
  log_(sunk_line(w.label, *bit, blocker, remedy, error, still));
}

// Returns nothing once the window has the bit and no blocker, otherwise the last state seen. It
// looks before it waits, so a change that has already taken effect costs no delay. All waits share
// one deadline, so frequent changes cannot prolong it.
std::optional<Sight> TopmostWatchdog::settle(const shell::WindowInfo& w, const Sight& before) {
  const auto deadline = std::chrono::steady_clock::now() + kTopmostSettleTime;
  Sight seen = before;
  for (;;) {
    const std::optional<bool> bit = model_.topmost_bit(w);
    // The bit can no longer be read, so the last known state is reported, which is `before` on the
    // first pass.
    if (!bit) return seen;
    seen = Sight{*bit, find_blocker(model_, w)};
    if (seen.bit_topmost && !seen.blocker) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !model_.await_change(left)) return seen;
  }
}

}  // namespace mirvane::desktop
