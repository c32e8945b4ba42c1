#include "shell/facilities/user_folders.h"

#include <glib.h>

namespace mirvane::shell {

manifest::PathVariables user_path_variables() {
  auto dir = [](GUserDirectory which) -> std::filesystem::path {
    const char* p = g_get_user_special_dir(which);
    return p ? std::filesystem::path(p) : std::filesystem::path();
  };
  manifest::PathVariables vars;
  vars.document = dir(G_USER_DIRECTORY_DOCUMENTS);
  vars.download = dir(G_USER_DIRECTORY_DOWNLOAD);
  const char* home = g_get_home_dir();
  if (home) vars.home = home;
  return vars;
}

}  // namespace mirvane::shell
