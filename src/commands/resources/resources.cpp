/*
 * Finds a page's index.html and answers with its path as text. The four commands differ in page
 * folder, development flag and not-found text; they all go through page_reply, which has
 * find_resource_page try the candidates in order and then converts the first hit. Building the
 * list is kept apart from probing it, so the order can be checked without any files.
 */
#include "commands/resources/resources.h"

#include <system_error>

#include "fsutil/fsutil.h"

namespace mirvane::commands::resources {

namespace fs = std::filesystem;

std::string strip_verbatim_prefix(std::string_view text) {
  // Four characters once the escapes are read: two backslashes, a question mark and a backslash.
  constexpr std::string_view kPrefix = "\\\\?\\";
  if (text.starts_with(kPrefix)) text.remove_prefix(kPrefix.size());
  return std::string(text);
}

std::vector<fs::path> resource_page_candidates(const fs::path& resource, std::string_view page,
                                               bool has_fixed_dev_path) {
  std::vector<fs::path> c;
  c.push_back(resource / "resources" / page / "index.html");
  c.push_back(resource / page / "index.html");
#ifdef MIRVANE_DEV_SOURCE_DIR
  // Development builds: run from the folder above the checkout, or from anywhere on this machine.
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  // An unreadable current folder gives a relative candidate instead of failing the whole lookup.
  if (ec) cwd.clear();
  c.push_back(cwd / MIRVANE_DEV_PROJECT_FOLDER / "resources" / page / "index.html");
  if (has_fixed_dev_path) c.push_back(fs::path(MIRVANE_DEV_SOURCE_DIR) / "resources" / page / "index.html");
#else
  (void)has_fixed_dev_path;
#endif
  return c;
}

Result<std::optional<fs::path>> find_resource_page(shell::AppHandle& app, std::string_view page,
                                                   bool has_fixed_dev_path) {
  auto resource = app.folder(shell::Folder::Resource);
  if (!resource) return make_error(resource.error());
  for (const auto& candidate : resource_page_candidates(*resource, page, has_fixed_dev_path)) {
    // The error_code form reports a missing file without throwing. The file type is not examined,
    // which is why a folder passes.
    std::error_code ec;
    (void)fs::status(candidate, ec);  // follows links
    if (!ec) return std::optional<fs::path>(candidate);
  }
  // An empty optional is a lookup that worked but found nothing; an error means the resource
  // folder itself could not be resolved.
  return std::optional<fs::path>();
}

namespace {

Result<std::string> page_reply(shell::AppHandle& app, std::string_view page, bool fixed_dev,
                               const char* not_found) {
  auto found = find_resource_page(app, page, fixed_dev);
  if (!found) return make_error(found.error());
  if (!*found) return make_error(not_found);
  return strip_verbatim_prefix(fsutil::utf8_lossy((*found)->native()));
}

}  // namespace

Result<std::string> get_cajon_asset(shell::AppHandle& app) {
  return page_reply(app, "cajon", true, "Cajon asset not found");
}
Result<std::string> get_apagado_asset(shell::AppHandle& app) {
  return page_reply(app, "apagado", true, "Apagado asset not found");
}
Result<std::string> get_notepad_asset(shell::AppHandle& app) {
  return page_reply(app, "notepad", true, "Notepad asset not found");
}
// The one command that passes false, so a development build does not try the fixed source path for
// it.
Result<std::string> get_palette_asset(shell::AppHandle& app) {
  return page_reply(app, "palette", false, "Palette asset not found");
}

}  // namespace mirvane::commands::resources
