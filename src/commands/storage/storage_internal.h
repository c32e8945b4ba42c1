// Helpers shared by the settings and the documents storage; not part of the commands' interface.
#pragma once

#include <filesystem>

#include "common/result.h"

namespace mirvane::commands::storage {

// True when the file's metadata can be read, false when it does not exist. Error: the cause's
// text for any other failure (no access to the folder, an I/O error, ...).
Result<bool> file_present(const std::filesystem::path& file);
// The folder and every missing parent. Error: the cause's text.
Result<void> create_folder(const std::filesystem::path& folder);

}  // namespace mirvane::commands::storage
