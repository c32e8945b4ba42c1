// The MPRIS executor of the media seam: asks every media player on the D-Bus session bus (the
// names under org.mpris.MediaPlayer2.) for its playback status and metadata, over GDBus.
//
// Implements: the player list (sorted by bus name, so "the first" does not change from one poll
// to the next with the bus daemon's own order), each player's PlaybackStatus, xesam:title,
// xesam:artist (a list, or a single text from players that send one) and mpris:artUrl.
// Cannot: there is no system-wide "current session" on a Linux desktop as there is on other
// systems; the portable side picks one from the players' statuses. Players are never started on
// demand (no D-Bus activation).
//
// Thread: any thread other than one running a GLib main loop the caller cares about; the calls
// run on a private main context of the calling thread, over a bus connection of the query's own
// that is closed when it ends. Connecting and every D-Bus call are bounded by `bound`, and the
// players are asked all at once, so the whole query takes about three bounds at the very most.
// Failure: the error text of the session bus or of listing its names; a player that fails or
// does not answer in time is reported with its error text instead.
// Link: mirvane_media_mpris.
#pragma once

#include <chrono>
#include <vector>

#include "common/result.h"
#include "desktop/media/media.h"

namespace mirvane::desktop::media {

inline constexpr std::chrono::milliseconds kMprisCallBound{1000};

Result<std::vector<PlayerReport>> ask_mpris_players(
    std::chrono::milliseconds bound = kMprisCallBound);

}  // namespace mirvane::desktop::media
