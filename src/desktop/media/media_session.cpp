/*
 * Hands the MPRIS players' reports to compose_media_info; if asking them fails, that error text is
 * the answer.
 */
#include "desktop/media/media_session.h"

#include "desktop/media/media.h"
#include "desktop/media/mpris/mpris_players.h"

namespace mirvane::desktop::media {

Result<records::MediaInfo> read_media_session() {
  auto reports = ask_mpris_players();
  if (!reports) return make_error(reports.error());
  return compose_media_info(*reports);
}

}  // namespace mirvane::desktop::media
