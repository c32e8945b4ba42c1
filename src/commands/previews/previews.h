// The drawer's previews: `get_preview` answers the path of a PNG image of a target (rendered
// once, then kept under the local-data folder), `path_is_dir` the kind of a dropped path.
//
// Threads: `get_preview` runs on a task worker and blocks it while it renders; several may run
// at once (the failure memo is the only shared state, under its own mutex, and every render
// writes a temporary file of its own). `path_is_dir` runs on the main thread.
// Failures: only "unknown path" and file-system error texts; everything else answers null.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/app.h"

namespace mirvane::commands::previews {

// One way of making a preview: writes a PNG of about `size` pixels to `out` and reports whether
// it did. A way that answers false may leave a partial file behind; the caller removes it.
using RenderWay = std::function<bool(const std::string& target, std::uint32_t size,
                                     const std::filesystem::path& out)>;

struct PreviewRenderers {
  RenderWay desktop_image;  // the desktop's own image of the item (kind "shell")
  RenderWay decoded_image;  // the target decoded as a picture (kind "shell")
  RenderWay icon;           // the item's icon (kind "icon")
};

// The Linux ways (see render.h). `app` carries icon lookups to the main thread.
PreviewRenderers desktop_renderers(shell::AppPtr app);

// The command body: the path of a preview PNG, or nullopt (JSON null) when there is none.
Result<std::optional<std::string>> get_preview(const shell::AppPtr& app, std::string_view path,
                                               std::uint32_t px);
// The same with the ways given, and with the target folded before hashing or not.
Result<std::optional<std::string>> get_preview_with(shell::AppHandle& app, std::string_view path,
                                                    std::uint32_t px, const PreviewRenderers& ways,
                                                    bool fold_case);

// True for a folder (links followed), false for anything else; the file-system error text when
// the path cannot be examined. The path is used as given (not trimmed).
Result<bool> path_is_dir(std::string_view path);

// Copies preview `file` into the last folder beside it under the target's cache key; an
// existing copy is replaced only when `force` is set. Never fails (a failed copy is dropped).
void save_last_preview(const std::filesystem::path& file, std::string_view key_text,
                       std::uint32_t size, bool icon, bool force);

}  // namespace mirvane::commands::previews
