// The body of `get_media_info`: the MPRIS players on the session bus, then the current one's
// record. The dispatcher runs it on a worker of its own and joins it, so the D-Bus waits never
// run on the main loop; the main thread is held for at most about two D-Bus call bounds (a
// player that never answers is given up after one).
//
// Thread: any thread but one whose GLib main loop must keep running meanwhile.
// Failure: error texts "<message> (0x%08X)", the no-session text when there is no player.
// Link: mirvane_media.
#pragma once

#include "common/result.h"
#include "records/replies.h"

namespace mirvane::desktop::media {

Result<records::MediaInfo> read_media_session();

}  // namespace mirvane::desktop::media
