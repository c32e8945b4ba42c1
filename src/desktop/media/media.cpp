/*
 * Turns the players' answers into one media record. compose_media_info reduces each report to a
 * status, lets choose_player pick an index, and builds the record from the report at that index.
 * Its cover URL is resolved to a local path, opened, checked, read whole and encoded as a data
 * URL. A cover that cannot be used leaves the thumbnail empty; an empty report list or an error in
 * the chosen report fails the whole call.
 */
#include "desktop/media/media.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "codec/base64.h"

namespace mirvane::desktop::media {

std::size_t choose_player(std::span<const PlaybackStatus> statuses) {
  // One full pass per wanted status, so a later playing player beats an earlier paused one:
  // {Stopped, Paused, Playing} gives 2.
  for (PlaybackStatus wanted : {PlaybackStatus::Playing, PlaybackStatus::Paused}) {
    for (std::size_t i = 0; i < statuses.size(); ++i)
      if (statuses[i] == wanted) return i;
  }
  // Also the result for an empty span, where 0 is no valid index; compose_media_info therefore
  // checks for emptiness first.
  return 0;
}

bool cover_size_allowed(std::uint64_t size) { return size >= 1 && size <= kMaxCoverBytes; }

std::string_view sniff_image_type(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), kPng, 4) == 0) return "image/png";
  return "image/jpeg";
}

std::string cover_data_url(std::span<const std::uint8_t> bytes) {
  std::string url = "data:";
  url += sniff_image_type(bytes);
  url += ";base64,";
  url += codec::base64_encode(bytes);
  return url;
}

namespace {

// The local path a file URL names, or nullopt for any other URL or a file URL with a host.
std::optional<std::string> local_path_of(std::string_view url) {
  const std::string text(url);
  char* host = nullptr;
  GError* error = nullptr;
  // GLib undoes the percent-encoding and hands out the host separately. Path and host are both
  // ours to free.
  char* path = g_filename_from_uri(text.c_str(), &host, &error);
  if (!path) {
    g_clear_error(&error);
    return std::nullopt;
  }
  const bool local = host == nullptr || std::strcmp(host, "localhost") == 0;
  std::optional<std::string> result;
  if (local) result = path;
  g_free(host);
  g_free(path);
  return result;
}

// Owns the descriptor, so every early return closes it; not copyable, as a copy would close it
// twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string thumbnail_from_art_url(std::string_view art_url) {
  const auto path = local_path_of(art_url);
  if (!path) return "";
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  Fd fd(open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return "";
  struct stat st {};
  // Asked of the open descriptor, not the path, so type and size belong to the very file read
  // below.
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  // The whole 64-bit size: a file just over 4 GiB must not pass as a small one.
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (!cover_size_allowed(size)) return "";
  std::vector<std::uint8_t> bytes(size);
  std::size_t got = 0;
  // read may deliver less than asked, so it continues at the offset reached; bytes appended after
  // fstat are left out.
  while (got < size) {
    const ssize_t n = read(fd.get(), bytes.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "";  // an error, or the file shrank under us
    got += static_cast<std::size_t>(n);
  }
  return cover_data_url(bytes);
}

std::string error_text(std::string_view message, std::uint32_t code) {
  while (!message.empty() && std::strchr(" \t\r\n", message.back()) != nullptr)
    message.remove_suffix(1);
  std::array<char, 11> hex{};
  static constexpr char kDigits[] = "0123456789ABCDEF";
  hex[0] = '0';
  hex[1] = 'x';
  // Highest four bits first: for code 24, i = 6 shifts by 4 and gives '1', i = 7 gives '8', hence
  // 0x00000018.
  for (int i = 0; i < 8; ++i) hex[2 + i] = kDigits[(code >> (28 - 4 * i)) & 0xF];
  const std::string_view code_text(hex.data(), 10);
  if (message.empty()) return std::string(code_text);
  std::string text(message);
  text += " (";
  text += code_text;
  text += ')';
  return text;
}

std::string no_session_error_text() {
  // The system's own text for "no error", in the user's language like every system message.
  std::array<char, 256> buf{};
  // The returned pointer is used, since the GNU variant may leave buf untouched.
  const char* message = strerror_r(0, buf.data(), buf.size());
  return error_text(message ? message : "", 0);
}

std::string join_artists(std::span<const std::string> artists) {
  std::string joined;
  for (std::size_t i = 0; i < artists.size(); ++i) {
    if (i) joined += ", ";
    joined += artists[i];
  }
  return joined;
}

Result<records::MediaInfo> compose_media_info(std::span<const PlayerReport> reports) {
  if (reports.empty()) return make_error(no_session_error_text());
  std::vector<PlaybackStatus> statuses;
  statuses.reserve(reports.size());
  // An error overrides the status field, so a failed player can be chosen only through the
  // fallback to index 0.
  for (const auto& r : reports)
    statuses.push_back(r.error ? PlaybackStatus::Unknown : r.status);
  const PlayerReport& current = reports[choose_player(statuses)];
  if (current.error) return make_error(*current.error);
  return records::MediaInfo{current.title, join_artists(current.artists),
                            thumbnail_from_art_url(current.art_url)};
}

}  // namespace mirvane::desktop::media
