#include "shell/facilities/opener.h"

#include <gio/gio.h>

#include <system_error>

#include "common/url_scheme.h"
#include "manifest/permissions.h"

namespace mirvane::shell {

UriLauncher default_uri_launcher() {
  return [](const std::string& uri) -> Result<void> {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
      std::string text = error ? error->message : "no default handler for " + uri;
      if (error) g_error_free(error);
      return make_error(std::move(text));
    }
    return {};
  };
}

Opener::Opener(UriLauncher launcher) : launcher_(std::move(launcher)) {}

namespace {

// The URL with its scheme in lower case: GIO looks the handler up by the scheme as spelt.
std::string with_lower_case_scheme(std::string_view url) {
  const auto scheme = url_scheme(url);
  if (!scheme) return std::string(url);
  return *scheme + std::string(url.substr(scheme->size()));
}

}  // namespace

Result<void> Opener::open_url(std::string_view url) const {
  const std::string address = with_lower_case_scheme(url);
  // A refusal names the URL as it was asked for.
  if (!manifest::check_opener_url(address).ok()) return manifest::check_opener_url(url);
  return launcher_(address);
}

Result<void> Opener::open_path(const std::filesystem::path& path) const {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  if (!ec && !std::filesystem::exists(absolute, ec) && !ec) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
  }
  if (ec) return make_error(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
  // The file:// URI escapes every byte of the path; the handler receives it as one argument.
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, &error);
  if (!uri) {
    std::string text = error ? error->message : "invalid path";
    if (error) g_error_free(error);
    return make_error(std::move(text));
  }
  std::string text(uri);
  g_free(uri);
  return launcher_(text);
}

}  // namespace mirvane::shell
