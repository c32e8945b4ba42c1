// The invoke bridge's message, as the page's script posts it (bridge_script.h), read on the native
// side. A call is one JSON text, the envelope
//   {"key": <the per-run key>, "cmd": <command name>, "args": <the arguments>}
// made by JSON.stringify in the page, so `args` is exactly what the page's arguments stringify
// to.
//
// No command or facility takes a raw bytes payload, so the bridge has no form for one: a typed
// array given as arguments is written as JSON writes it. (WebKitGTK would not carry one as bytes
// anyway: it hands the shell a script message's typed arrays as plain objects of numbers.)
//
// The reader takes the envelope apart without building a JSON value: `args` is handed on as the
// text it was, for the command's own argument reader to parse once. Its nesting is not limited
// here (skipping a value needs no recursion). In the text a later member replaces an earlier one
// with the same name, as everywhere else in our JSON.
//
// Main thread: the JSC value belongs to the context of the message. Pure otherwise.
#pragma once

#include <jsc/jsc.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace mirvane::shell {

struct Envelope {
  std::optional<std::string> key;   // nullopt: absent, or not a string
  std::optional<std::string> cmd;   // nullopt: absent, or not a string
  std::optional<std::string> args;  // the JSON text of `args`; nullopt when absent
};

// Error "invalid invoke message": the message is not a string, or its text is not one
// well-formed JSON object.
Result<Envelope> read_envelope(JSCValue* message);
Result<Envelope> read_envelope_text(std::string_view text);

// True when the envelope carries exactly `expected` as its key, compared in time that does not
// depend on where the texts differ (see keys_equal).
bool envelope_key_matches(const Envelope& envelope, std::string_view expected);

}  // namespace mirvane::shell
