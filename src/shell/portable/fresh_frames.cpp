#include "shell/portable/fresh_frames.h"

#include <utility>

namespace mirvane::shell {

void FreshFrames::resize_to(Size view) {
  if (view == last_view_) return;
  last_view_ = view;
  has_picture_ = false;
}

FreshFrames::Repainted FreshFrames::repainted(Size view) {
  resize_to(view);
  if (loading_) {
    repainted_loading_ = true;
    return {false, false};
  }
  if (in_flight_) {
    again_ = true;
    return {false, false};
  }
  return {true, fits(view)};
}

FreshFrames::Show FreshFrames::drawn(Size view) {
  resize_to(view);
  return fits(view) ? Show::Picture : Show::Store;
}

bool FreshFrames::loading(bool on) {
  loading_ = on;
  if (on) {
    has_picture_ = false;
    // The picture on its way is of the page before, and none is asked for until the new page
    // has loaded: a repaint waiting for one is pictured then.
    awaited_ = 0;
    in_flight_ = false;
    late_ = false;
    if (std::exchange(again_, false)) repainted_loading_ = true;
    return false;
  }
  return std::exchange(repainted_loading_, false);
}

FreshFrames::Ticket FreshFrames::asked() {
  awaited_ = ++last_ticket_;
  in_flight_ = true;
  late_ = false;
  again_ = false;
  return awaited_;
}

FreshFrames::Taken FreshFrames::taken(Ticket ticket, Size size, Size view) {
  if (!awaits(ticket)) return {};
  awaited_ = 0;
  in_flight_ = false;
  const bool after = std::exchange(again_, false);
  const bool late = std::exchange(late_, false);
  // A late picture with a repaint after it would take the view back behind the store.
  const bool keep = size == view && size.width > 0 && size.height > 0 && !(late && after);
  if (!keep) {
    // The picture shown is older than the repaint that asked for this one.
    const bool shown = std::exchange(has_picture_, false);
    // A picture of another size than the view's was asked for before a resize, and the
    // resize's repaint has asked again; one that never fits is not asked for in a loop.
    return {true, false, shown, after};
  }
  last_view_ = view;
  has_picture_ = true;
  picture_size_ = size;
  return {true, true, true, after};
}

FreshFrames::Taken FreshFrames::failed(Ticket ticket) {
  if (!awaits(ticket)) return {};
  awaited_ = 0;
  in_flight_ = false;
  late_ = false;
  const bool shown = std::exchange(has_picture_, false);
  return {true, false, shown, std::exchange(again_, false)};
}

bool FreshFrames::late(Ticket ticket) {
  if (!awaits(ticket) || !in_flight_) return false;
  late_ = true;
  return std::exchange(has_picture_, false);
}

bool FreshFrames::lost(Ticket ticket) {
  if (!awaits(ticket) || !in_flight_) return false;
  // Still awaited: until a newer ask, the answer would be of the last repaint.
  in_flight_ = false;
  late_ = true;
  has_picture_ = false;
  return std::exchange(again_, false);
}

}  // namespace mirvane::shell
