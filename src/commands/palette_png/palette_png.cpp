/*
 * Takes a picture from Base64 text to a file the user picks. save_palette_png decodes first, then
 * suspends the palette window's always-on-top state, shows the dialog, turns the answer into a
 * local path and writes the bytes. A failed step ends the command with its error text, while a
 * dismissed dialog is an ordinary false.
 */
#include "commands/palette_png/palette_png.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>

#include "codec/base64.h"
#include "desktop/topmost/suspension.h"
#include "fsutil/fsutil.h"

namespace mirvane::commands::palette_png {

Result<std::vector<std::uint8_t>> decode_png_data_url(std::string_view data_url) {
  std::string_view payload = data_url;
  // A data URL of another type keeps its prefix, and the strict decoder then refuses it at the
  // first colon.
  if (payload.starts_with(kPngDataUrlPrefix)) payload.remove_prefix(kPngDataUrlPrefix.size());
  return codec::base64_decode_strict(payload);
}

std::string proposed_file_name(std::string_view name) {
  // Both separators count: in "a\b\c.png" the last one is at 3, leaving "c.png". A trailing
  // separator leaves an empty name.
  const auto cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  if (name == "." || name == "..") return {};
  return std::string(name);
}

Result<std::string> local_path_of(std::string_view location) {
  if (location.find("://") == std::string_view::npos) return std::string(location);
  const std::string uri(location);
  gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  if (!path) return make_error("URL is not a valid path");
  std::string out(path);
  g_free(path);
  return out;
}

namespace {

// Creates or truncates the file; no folder is made and no extension added.
Result<void> write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return make_error(fsutil::os_error_text(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A signal may interrupt the write before anything is stored, so the same range is tried
    // again. A short write only advances `done`.
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno.
      const int err = errno;
      ::close(fd);
      return make_error(fsutil::os_error_text(err));
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close.
  if (::close(fd) != 0) return make_error(fsutil::os_error_text(errno));
  return {};
}

}  // namespace

Result<bool> save_palette_png(const shell::AppPtr& app, const std::string& data_url,
                              const std::string& name) {
  auto bytes = decode_png_data_url(data_url);
  if (!bytes) return make_error(bytes.error());

  // The label is fixed: the dialog belongs to the palette window, whichever window asked.
  // The dialog is transient for that window, so the watchdog's re-assertion of the other
  // windows cannot cover it.
  constexpr std::string_view kOwner = "palette";
  // Must stay a named local: it lasts until return, covering the write and each early exit.
  auto suspension = desktop::suspend_topmost(app, std::string(kOwner));
  shell::DialogOptions options;
  options.filters.push_back({"PNG", {"png"}});
  options.default_name = proposed_file_name(name);
  const auto location = app->save_dialog(kOwner, options);
  if (!location) return false;
  auto path = local_path_of(location->native());
  if (!path) return make_error(path.error());
  auto written = write_bytes(*path, *bytes);
  if (!written) return make_error(written.error());
  return true;
}

}  // namespace mirvane::commands::palette_png
