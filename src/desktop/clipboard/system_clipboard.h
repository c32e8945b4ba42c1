// The three clipboard commands as the command table calls them, on the process's X11 clipboard.
//
// Thread: the main thread (GTK's); see clipboard.h for what they answer. A namespace of their
// own keeps them apart from the bodies on a port, whose names they share.
// Link: mirvane_clipboard.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "records/replies.h"

namespace mirvane::desktop::clipboard::system {

Result<std::vector<records::ClipboardFileEntry>> clipboard_file_paths();
Result<void> copy_text_to_clipboard(std::string text);
Result<void> copy_files_to_clipboard(std::vector<std::string> paths);

}  // namespace mirvane::desktop::clipboard::system
