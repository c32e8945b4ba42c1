// Locating the pages installed beside the program (the drawer, its "apagado" page, the notes page
// and the palette page), and the path text the views are given.
//
// Main thread in practice (synchronous commands), but stateless: any thread. Nothing is cached,
// so a page installed or removed while the program runs is found or missed at the next call.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "shell/app.h"

namespace mirvane::commands::resources {

// `text` without a leading "\\?\" (the extended-length form a resolver may report); any other
// text unchanged. Nothing else is touched.
std::string strip_verbatim_prefix(std::string_view text);

// The candidate files for page folder `page`, in the order they are tried: the installed layout
// <resource>/resources/<page>/index.html, then <resource>/<page>/index.html. Builds configured
// for development (MIRVANE_DEV) add the source tree's copy under the current directory and, when
// `has_fixed_dev_path`, the source tree's absolute copy.
std::vector<std::filesystem::path> resource_page_candidates(const std::filesystem::path& resource,
                                                            std::string_view page,
                                                            bool has_fixed_dev_path);

// The first candidate that exists (a folder of that name counts; a candidate whose metadata
// cannot be read counts as missing), or nullopt. Error: the resolver's text ("unknown path").
Result<std::optional<std::filesystem::path>> find_resource_page(shell::AppHandle& app,
                                                                std::string_view page,
                                                                bool has_fixed_dev_path);

// The four commands: the page's path as text (bytes that are not UTF-8 become U+FFFD), or
// "Cajon asset not found" / "Apagado asset not found" / "Notepad asset not found" /
// "Palette asset not found", or the resolver's text.
Result<std::string> get_cajon_asset(shell::AppHandle& app);
Result<std::string> get_apagado_asset(shell::AppHandle& app);
Result<std::string> get_notepad_asset(shell::AppHandle& app);
Result<std::string> get_palette_asset(shell::AppHandle& app);

}  // namespace mirvane::commands::resources
