// The user's folders that the file-access scope's path variables stand for ($DOCUMENT,
// $DOWNLOAD, $HOME), as the desktop names them (XDG user dirs through GLib).
//
// Any thread; GLib caches the user-dirs file on first use. No failure: a folder the desktop does
// not name is left empty, and its patterns then allow nothing.
#pragma once

#include "manifest/permissions.h"

namespace mirvane::shell {

manifest::PathVariables user_path_variables();

}  // namespace mirvane::shell
