// The X11 executor of the clipboard seam: the CLIPBOARD selection, written through GTK and read
// on a private X connection.
//
// Implements: writing text (GTK's text targets: UTF8_STRING, text/plain;charset=utf-8, ...) and
// file lists (exactly the offers given, e.g. text/uri-list then x-special/gnome-copied-files).
// An X selection belongs to a live client that answers each paste, so the content is served by
// the program's GTK main loop for as long as we own the clipboard. Reading asks the owner on a
// connection of its own, bounded in time (INCR transfers included), and never runs a nested main
// loop (GTK's wait-for functions would let other commands run inside this one); when the owner
// is this process (our own copy, or a webview's), GTK hands the content over directly.
// Cannot: the content does not outlive the program unless a clipboard manager takes it; there
// is no "open"/"empty"/"lock" step on X11, so only "clipboard open failed" (no X display, no GTK
// main thread to own the selection, or an owner that does not answer within the bound) and
// "set failed" (GTK refused the selection) can occur.
//
// Thread: writes on the GTK main thread only (elsewhere they answer "clipboard open failed");
// reads on any thread, holding it at most `read_bound`.
// Link: mirvane_clipboard_x11.
#pragma once

#include <chrono>

#include "desktop/clipboard/clipboard.h"

namespace mirvane::desktop::clipboard {

inline constexpr std::chrono::milliseconds kClipboardReadBound{1000};

class X11Clipboard final : public ClipboardPort {
 public:
  explicit X11Clipboard(std::chrono::milliseconds read_bound = kClipboardReadBound)
      : read_bound_(read_bound) {}

  Result<void> write_text(std::string text) override;
  Result<void> write_offers(std::vector<ClipboardOffer> offers) override;
  Result<std::optional<ClipboardOffer>> read_first(
      std::span<const std::string_view> targets) override;

 private:
  std::chrono::milliseconds read_bound_;
};

// The process's clipboard port, made on first use and kept.
ClipboardPort& system_clipboard();

}  // namespace mirvane::desktop::clipboard
