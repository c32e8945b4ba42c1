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
// Every reply the shell sends a call it took reaches the script as the engine's rejection whose
// message is bridge_reply's text (see there); the script turns it back into the call's value or
// its error text. Any other rejection (the engine's own, or the shell's refusal of a message it
// could not take) rejects the call as it came, and a call the shell let go unanswered, which the
// engine settles with no value, rejects with "invalid reply".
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

// What the page's script recognises as the shell's reply to a call, at the start of the message
// of a rejection: a control character no error text of the engine's or ours begins with.
inline constexpr std::string_view kReplyTag = "\x01mirvane-reply:";

enum class Settled { Resolved, Rejected };

// The reply to one call as the shell sends it, through
// webkit_script_message_reply_return_error_message: kReplyTag, then "r" and the JSON text of the
// value, or "e" and the error text. The engine takes it as a NUL-terminated UTF-8 text, so every
// sequence of `text` that is not UTF-8 becomes U+FFFD (a byte out of place in a JSON text can only
// lie inside one of its strings, so the JSON stays whole). Pure; any thread.
std::string bridge_reply(Settled settled, std::string_view text);

// `key` and `label` are written as quoted literals.
std::string bridge_script(std::string_view key, std::string_view label,
                          const std::vector<LinkHandling>& links);

}  // namespace mirvane::shell
