// The current media session as the dock's media card shows it: which player counts as current,
// the title and artists, and the cover turned into a data URL, with the error texts the command
// answers. The platform side (finding the players and asking them) is the MPRIS executor in
// mpris/; everything here is portable and works on what the players answered.
//
// Thread: pure functions plus local file reads; any thread (the query runs on its own worker).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "records/replies.h"

namespace mirvane::desktop::media {

enum class PlaybackStatus { Playing, Paused, Stopped, Unknown };

// What one player answered, or the error text of asking it.
struct PlayerReport {
  std::string bus_name;
  std::optional<std::string> error;  // set when the player did not answer (in time)
  PlaybackStatus status = PlaybackStatus::Unknown;
  std::string title;
  std::vector<std::string> artists;
  std::string art_url;  // empty when the player names no cover
};

// The current player among `statuses` (in the players' order): the first playing, else the first
// paused, else the first. The caller passes at least one.
std::size_t choose_player(std::span<const PlaybackStatus> statuses);

// Covers are read only when their size lies in 1..kMaxCoverBytes.
inline constexpr std::uint64_t kMaxCoverBytes = 4'999'999;
bool cover_size_allowed(std::uint64_t size);

// "image/png" when the bytes begin with 0x89 'P' 'N' 'G', "image/jpeg" for anything else (the
// cover's own type is not trusted or looked up).
std::string_view sniff_image_type(std::span<const std::uint8_t> bytes);
// "data:" + type + ";base64," + the padded standard Base64 of the bytes.
std::string cover_data_url(std::span<const std::uint8_t> bytes);

// The cover's data URL when `art_url` is a local file URL (no host, or "localhost") naming a
// regular file of an allowed size that reads whole; "" for anything else. Remote URLs are never
// fetched. Never blocks on special files (a FIFO is refused without opening it for reading).
std::string thumbnail_from_art_url(std::string_view art_url);

// "<message> (0x%08X)", or the code alone ("0x%08X") when the message is empty. Trailing blanks,
// tabs and line breaks of the message are dropped.
std::string error_text(std::string_view message, std::uint32_t code);
// The answer when there is no player at all: the system's message for code 0 with that code.
std::string no_session_error_text();

// Artists joined with ", ".
std::string join_artists(std::span<const std::string> artists);

// The record of the current player among `reports` (in the players' order), or an error text:
// the no-session text when there are none, the chosen player's error when it did not answer.
Result<records::MediaInfo> compose_media_info(std::span<const PlayerReport> reports);

}  // namespace mirvane::desktop::media
