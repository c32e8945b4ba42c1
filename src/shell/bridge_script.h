// The script every app-origin top frame gets at document start: the page's only way to the
// native side. It defines `window.__MIRVANE__` (read-only):
//
//   label                          the calling window's label
//   invoke(cmd, args) -> Promise   resolves with the reply's value; rejects with the error text
//   listen(event, fn) -> Promise<id>   fn({event, payload}) for each event of that name
//   unlisten(id) -> Promise
//   emit(event, payload) -> Promise        to every window, this one included
//   emitTo(label, event, payload) -> Promise
//   onClosing(fn) -> remove            fn(reason), awaited before the window goes (reason
//                                      "close", "outside" or "quit": window_closing.h); the
//                                      steps run one after another, in the order registered
//
// Elements carrying the attribute `data-mirvane-drag-region` move the window when pressed with
// the left button. The facilities add their link handling in registration order.
//
// The key lives only in this script's closure: frames of other origins get no copy of the
// script and cannot read the top frame's closure, so they cannot form a valid call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirvane::shell {

// The name of the script message handler the bridge posts to.
inline constexpr const char* kBridgeHandler = "mirvane";

enum class LinkHandling {
  Opener,        // Ctrl/Shift-click or target=_blank on a web, mail or telephone link: opener
  ProcessShell,  // target=_blank web, mail or telephone link: the process shell's `open`
};

// `key` and `label` are written as quoted literals.
std::string bridge_script(std::string_view key, std::string_view label,
                          const std::vector<LinkHandling>& links);

}  // namespace mirvane::shell
