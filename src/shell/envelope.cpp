#include "shell/envelope.h"

#include <glib.h>

#include <memory>

#include "json/text_reader.h"
#include "shell/invoke_key.h"

namespace mirvane::shell {

namespace {

Error refused() { return make_error("invalid invoke message"); }

using GText = std::unique_ptr<gchar, decltype(&g_free)>;

GText text_of(JSCValue* v) { return GText(jsc_value_to_string(v), &g_free); }

}  // namespace

Result<Envelope> read_envelope_text(std::string_view text) {
  using Next = json::TextReader::Next;
  Envelope env;
  try {
    json::TextReader r(text);
    if (r.peek_value() != Next::object) return refused();
    r.begin_object();
    std::string_view name;
    while (r.next_key(name)) {
      // `name` may live in the reader's scratch buffer, which the next string read reuses.
      enum { key, cmd, args, other } which = name == "key"    ? key
                                             : name == "cmd"  ? cmd
                                             : name == "args" ? args
                                                              : other;
      r.begin_member_value();
      if (which == key || which == cmd) {
        std::optional<std::string>& slot = which == key ? env.key : env.cmd;
        if (r.peek_value() == Next::string) {
          slot = std::string(r.read_string());
        } else {
          r.skip_value();
          slot.reset();
        }
      } else if (which == args) {
        env.args = std::string(r.skip_value_text());
      } else {
        r.skip_value();
      }
    }
    r.finish();
  } catch (const json::TextError&) {
    return refused();
  }
  return env;
}

Result<Envelope> read_envelope(JSCValue* message) {
  if (!jsc_value_is_string(message)) return refused();
  GText text = text_of(message);
  return read_envelope_text(text ? std::string_view(text.get()) : std::string_view());
}

bool envelope_key_matches(const Envelope& envelope, std::string_view expected) {
  return envelope.key && !envelope.key->empty() && keys_equal(*envelope.key, expected);
}

}  // namespace mirvane::shell
