// send_media_key: presses and releases one system media key (play/pause, next, previous, stop,
// mute, volume up, volume down) through the X11 input executor, as if the user pressed it on a
// multimedia keyboard. The key reaches whoever grabs it (the desktop's media-key daemon, a
// player, the sound server's volume keys); no window and no focus are touched.
//
// Threads: any thread; calls are serialised on the executor's own X connection (opened on first
// use with XOpenDisplay(nullptr), separate from GTK's).
// Failure: returns false when no X display can be opened or the current keymap has no key for
// the media keysym (XF86AudioPlay, XF86AudioNext, XF86AudioPrev, XF86AudioStop, XF86AudioMute,
// XF86AudioRaiseVolume, XF86AudioLowerVolume); true once the press and release were queued and
// flushed to the server. Whether some client acted on the key is not known.
//
// Link: mirvane_input.
#pragma once

#include <cstdint>

namespace mirvane::desktop::input {

// The values are the virtual-key codes the dock's media buttons use.
enum class MediaKey : std::uint16_t {
  PlayPause = 0xB3,
  NextTrack = 0xB0,
  PrevTrack = 0xB1,
  Stop = 0xB2,
  Mute = 0xAD,
  VolumeDown = 0xAE,
  VolumeUp = 0xAF,
};

bool send_media_key(MediaKey key);

}  // namespace mirvane::desktop::input
