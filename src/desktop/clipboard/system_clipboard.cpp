/*
 * Binds the portable clipboard commands to the process-wide X11 port, adding no logic of its own.
 */
#include "desktop/clipboard/system_clipboard.h"

#include "desktop/clipboard/clipboard.h"
#include "desktop/clipboard/x11/x11_clipboard.h"

namespace mirvane::desktop::clipboard::system {

Result<std::vector<records::ClipboardFileEntry>> clipboard_file_paths() {
  // The port is fetched on each call, so it is created by the first command that needs it.
  return clipboard::clipboard_file_paths(system_clipboard());
}

Result<void> copy_text_to_clipboard(std::string text) {
  return clipboard::copy_text_to_clipboard(system_clipboard(), std::move(text));
}

Result<void> copy_files_to_clipboard(std::vector<std::string> paths) {
  // The vector lives until the call returns, which keeps the span made from it valid.
  return clipboard::copy_files_to_clipboard(system_clipboard(), paths);
}

}  // namespace mirvane::desktop::clipboard::system
