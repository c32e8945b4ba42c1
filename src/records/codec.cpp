/*
 * Words the value that was found where another kind was expected, and throws the error at the text
 * reader's position. The text readers in codec.h peek at the next value and come here when its
 * kind is wrong; scalars are consumed so that the error can quote them. The integer readers also
 * use describe_number for numbers they have already read.
 */
#include "records/codec.h"

namespace mirvane::records::codec {

std::string describe_number(const json::Number& n) {
  switch (n.form) {
    case json::Number::Form::unsigned_integer: return "integer `" + std::to_string(n.u) + "`";
    case json::Number::Form::negative_integer: return "integer `" + std::to_string(n.i) + "`";
    case json::Number::Form::big_integer: return "integer `" + std::string(n.text) + "`";
    case json::Number::Form::real: return "floating point `" + json::format_real(n.d) + "`";
  }
  return {};
}

void text_type_error(json::TextReader& r, json::TextReader::Next next, std::string_view expected) {
  using Next = json::TextReader::Next;
  // Each case ends in a call that throws, so none needs a break.
  switch (next) {
    case Next::null:
      r.read_null();
      r.fail(json::invalid_type("null", expected));
    case Next::boolean:
      r.fail(json::invalid_type(r.read_bool() ? "boolean `true`" : "boolean `false`", expected));
    case Next::number: {
      json::Number n = r.read_number();
      r.fail(json::invalid_type(describe_number(n), expected));
    }
    case Next::string: {
      std::string found = "string ";
      json::append_quoted_for_description(found, r.read_string());
      r.fail(json::invalid_type(found, expected));
    }
    // The bracket alone decides the kind: it counts as looked at, nothing inside is read.
    case Next::array: r.fail_at_next(json::invalid_type("sequence", expected));
    case Next::object: r.fail_at_next(json::invalid_type("map", expected));
  }
  // Reached only if `next` holds none of the listed kinds; it keeps the promise not to return.
  r.fail(json::invalid_type("null", expected));
}

}  // namespace mirvane::records::codec
