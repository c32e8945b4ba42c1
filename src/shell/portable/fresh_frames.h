// What a transparent view is shown with, frame by frame.
//
// Debian 12's web engine (WebKitGTK 2.50) draws a transparent view without a GPU from a backing
// store that takes each partial repaint by blending it over what the store held, instead of
// replacing it (WebKit bug 319864, fixed upstream after 2.50): every repaint of a translucent
// area makes it darker and more opaque, a hover that comes and goes leaves a hard-edged slab.
// A picture of the whole view that the web process renders afresh (a snapshot) has none of
// that. So the shell shows a transparent view from its latest fresh picture, and asks for a new
// one whenever the engine repaints. (Every view of ours has translucent parts that repaint, if
// only rounded corners and borders in a full repaint, so no transparent view is left to the
// store.) This is that policy, without GTK:
//
// - A repaint asks for a picture. One is taken at a time; a repaint seen while one is on its
//   way asks again once it is back, so the last repaint is always followed by a picture of it.
//   Each picture asked for bears a ticket, and only the answer to the latest ask counts: one
//   that comes after a newer ask, or after a load started, is of a frame that is gone.
// - While the view shows a picture of its size, the repaint is held off the screen until the
//   next picture comes: the engine's store there is what the bug made of it, and drawing it
//   only to paint the old picture over it would be a frame for nothing.
// - A picture that is late (not back within the hold, see the shell), that fails, or that is
//   lost leaves the engine's store shown: the store holds the last repaint, which the picture
//   shown before does not. A late picture is shown once it comes, unless a repaint came after
//   it was asked: then the store stays until the picture of that one. A picture whose answer
//   has not come within a longer bound is given up; the repaint seen meanwhile, or else the
//   next one, asks again, and the answer given up is still taken if it comes before that.
// - A picture is shown only while it has the view's size: a resize drops it, and one that comes
//   back at another size than the view's is dropped. Without a picture the store is shown; it
//   is sound then, since the engine starts a new store at each size and the first picture
//   comes one round trip after the first paint.
// - While the view's page loads (from its creation, and from the start of any later load until
//   that load has finished) no picture is asked for and none is shown: the web process would
//   take the picture before it goes on with the load, which held the dock's first paint back by
//   a third of a second, and a picture of the page before would hide the new one. The page's
//   first paints reach the store as they are; a repaint seen while it loaded (or before, and
//   not pictured yet) is pictured once the load has finished.
//
// Sizes are in device pixels. Main thread of the shell; no I/O, no clock.
#pragma once

#include <cstdint>

namespace mirvane::shell {

class FreshFrames {
 public:
  struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
  };
  enum class Show { Store, Picture };
  // Names one picture asked for; never 0.
  using Ticket = std::uint64_t;
  struct Repainted {
    bool ask;   // call asked() and take a picture now
    bool hold;  // keep the view's frame as it is until the picture comes
  };
  struct Taken {
    bool current;  // the answer to the latest ask: its hold and its wait end (else: nothing to do)
    bool keep;     // show this picture from now on
    bool redraw;   // what the view shows changed: draw it again
    bool ask;      // call asked() and take another
  };

  // The engine repainted the view, which is `view` large.
  Repainted repainted(Size view);
  // A load of the view's page started (true) or finished (false). Answers whether to call
  // asked() and take a picture now.
  bool loading(bool on);
  // The view is drawn at `view`: what it shows.
  Show drawn(Size view);
  // A picture is being taken: the ticket its answer must bring.
  Ticket asked();
  // The picture `ticket` came back with `size` (failed: none came), while the view is `view`.
  Taken taken(Ticket ticket, Size size, Size view);
  Taken failed(Ticket ticket);
  // The picture `ticket` is not back within the hold. Answers whether to draw the view again:
  // it showed an older picture, and shows the store now.
  bool late(Ticket ticket);
  // The picture `ticket` has not come within the longer bound and is given up. Answers whether
  // to call asked() and take another now.
  bool lost(Ticket ticket);

  bool in_flight() const { return in_flight_; }

 private:
  bool fits(Size view) const { return has_picture_ && picture_size_ == view; }
  bool awaits(Ticket t) const { return t != 0 && t == awaited_; }
  void resize_to(Size view);

  Size last_view_{};
  Size picture_size_{};
  bool has_picture_ = false;
  Ticket last_ticket_ = 0;
  Ticket awaited_ = 0;           // the answer that counts; 0: none
  bool in_flight_ = false;       // awaited and not given up
  bool late_ = false;            // the awaited picture is late
  bool again_ = false;
  bool loading_ = true;          // a new view has no page yet
  bool repainted_loading_ = false;
};

}  // namespace mirvane::shell
