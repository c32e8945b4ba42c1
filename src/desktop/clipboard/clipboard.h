// The clipboard as the three clipboard commands use it: text, and lists of files and folders
// that file managers paste. The bodies are portable and work on a ClipboardPort; the X11/GTK
// port is in x11/, the command-table forms over it in system_clipboard.h.
//
// Thread: the bodies run on the caller's thread; with the X11 port that is the main thread.
// Failure: error texts the view is shown: "clipboard open failed" (no clipboard to talk to, or
// its owner did not answer in time), "set failed" (the clipboard refused our content),
// "no files" (none of the paths to copy exists).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "records/replies.h"

namespace mirvane::desktop::clipboard {

inline constexpr std::string_view kOpenFailedText = "clipboard open failed";
inline constexpr std::string_view kSetFailedText = "set failed";
inline constexpr std::string_view kNoFilesText = "no files";

// One form of the clipboard's content: a target (a MIME-like type name) and its bytes.
struct ClipboardOffer {
  std::string target;
  std::string bytes;
};

class ClipboardPort {
 public:
  virtual ~ClipboardPort() = default;
  // Takes the clipboard with `text` as UTF-8 text, replacing what was there.
  virtual Result<void> write_text(std::string text) = 0;
  // Takes the clipboard with the same content in several forms, offered in this order.
  virtual Result<void> write_offers(std::vector<ClipboardOffer> offers) = 0;
  // The content in the first of `targets` (in this order of preference) that the clipboard
  // offers; nullopt when it is empty or offers none of them.
  virtual Result<std::optional<ClipboardOffer>> read_first(
      std::span<const std::string_view> targets) = 0;
};

// The file list on the clipboard, each path with whether it names a folder (links followed;
// false when it cannot be examined); [] when the clipboard holds no file list. Paths that are
// not valid UTF-8 cannot be answered as text and are left out.
Result<std::vector<records::ClipboardFileEntry>> clipboard_file_paths(ClipboardPort& port);

Result<void> copy_text_to_clipboard(ClipboardPort& port, std::string text);

// Puts the paths that exist (links followed), in their order, on the clipboard as a file list in
// both forms; the others are dropped. A relative path is made absolute against the current
// folder first, as a URI cannot carry it; nothing else about it is changed. "no files" when none
// exists (the clipboard is left alone).
Result<void> copy_files_to_clipboard(ClipboardPort& port, std::span<const std::string> paths);

}  // namespace mirvane::desktop::clipboard
