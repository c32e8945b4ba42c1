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
    return false;
  }
  const bool ask = std::exchange(repainted_loading_, false);
  if (ask && in_flight_) {
    again_ = true;  // the picture on its way was asked for before: this one comes after it
    return false;
  }
  return ask;
}

void FreshFrames::asked() {
  in_flight_ = true;
  again_ = false;
}

FreshFrames::Taken FreshFrames::taken(Size size, Size view) {
  in_flight_ = false;
  // One asked for before a load started is of the page before.
  const bool keep = !loading_ && size == view && size.width > 0 && size.height > 0;
  if (keep) {
    last_view_ = view;
    has_picture_ = true;
    picture_size_ = size;
  }
  // A picture of another size than the view's was asked for before a resize, and the resize's
  // repaint has asked again; one that never fits is not asked for in a loop.
  return {keep, std::exchange(again_, false)};
}

FreshFrames::Taken FreshFrames::failed() {
  in_flight_ = false;
  return {false, std::exchange(again_, false)};
}

}  // namespace mirvane::shell
