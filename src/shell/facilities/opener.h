// The opener: hands URLs and paths to the desktop's default handlers through GIO, never through a
// shell command line, so nothing in a URL or path can change what runs.
//
// Any thread (GIO's default-handler launch is thread-safe); the launch itself is synchronous and
// returns once the handler has been started. The launcher is a seam: tests pass a fake.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace mirvane::shell {

// Launches the default handler for a URI. Error: the cause's text.
using UriLauncher = std::function<Result<void>(const std::string& uri)>;

// g_app_info_launch_default_for_uri.
UriLauncher default_uri_launcher();

class Opener {
 public:
  explicit Opener(UriLauncher launcher = default_uri_launcher());

  // Opens mailto:, tel:, http:// and https:// URLs only, their scheme in any letter case (the
  // handler gets it in lower case: "HTTPS://a" and "https://a" are one address); anything else is
  // refused with "Not allowed to open url " + url and nothing is launched.
  Result<void> open_url(std::string_view url) const;

  // Opens an existing file or folder with its default handler (as a file:// URI). Error: the
  // file-system error's text for a missing path, else the launcher's.
  Result<void> open_path(const std::filesystem::path& path) const;

 private:
  UriLauncher launcher_;
};

}  // namespace mirvane::shell
