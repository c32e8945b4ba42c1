#include "json/parse.h"

#include "json/text_reader.h"

// GCC 12 reports a false -Wmaybe-uninitialized when a Value (a std::variant) is moved into a
// Result; the storage is always initialised. Drop this when the tree moves past GCC 12.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace mirvane::json {

namespace {

Value parse_value(TextReader& r, int depth) {
  switch (r.peek_value()) {
    case TextReader::Next::null:
      r.read_null();
      return Value();
    case TextReader::Next::boolean:
      return Value(r.read_bool());
    case TextReader::Next::number: {
      Number n = r.read_number();
      switch (n.form) {
        case Number::Form::unsigned_integer: return Value(n.u);
        case Number::Form::negative_integer: return Value(n.i);
        default: return Value(n.d);
      }
    }
    case TextReader::Next::string:
      return Value(std::string(r.read_string()));
    case TextReader::Next::array: {
      if (depth >= kMaxDepth) r.fail_at_next("recursion limit exceeded");
      r.begin_array();
      Value::Array a;
      while (r.next_element()) a.push_back(parse_value(r, depth + 1));
      return Value(std::move(a));
    }
    case TextReader::Next::object: {
      if (depth >= kMaxDepth) r.fail_at_next("recursion limit exceeded");
      r.begin_object();
      Value::Object o;
      std::string_view key;
      while (r.next_key(key)) {
        std::string k(key);  // the key may live in the scratch buffer the value reuses
        r.begin_member_value();
        o.insert_or_assign(std::move(k), parse_value(r, depth + 1));
      }
      return Value(std::move(o));
    }
  }
  return Value();
}

}  // namespace

Result<Value> parse(std::string_view text) {
  TextReader r(text);
  try {
    Value v = parse_value(r, 0);
    r.finish();
    return v;
  } catch (TextError& e) {
    return make_error(std::move(e.text));
  }
}

}  // namespace mirvane::json
