// The generic record mapping: every record is described once by a field table (fields.h), and
// the templates here read it to give each record its text reader, value reader and writers.
// Internal to src/records; other areas use the named operations of the record headers.
//
// Reading fails by throwing (json::TextError from the text reader, ValueError here); the public
// operations catch at their boundary, so a caller only ever sees a whole record or one text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/result.h"
#include "json/text_reader.h"
#include "json/value.h"
#include "json/value_read.h"
#include "json/write.h"

namespace mirvane::records::codec {

// ---- Field tables -------------------------------------------------------------------------

template <class R, class T>
struct Field {
  using Type = T;
  // The name that is written, and the one error texts use even when the document spelled the
  // alias.
  std::string_view key;
  std::string_view alias;  // empty: none
  T R::*member;
  // An absent required field is an error in both the object and the array form, so its default is
  // never used.
  bool required = false;
  // False drops the field from the written object alone; it is still read and keeps its place in
  // the array form.
  bool written = true;
  // A function instead of a value lets the table be constexpr while the default is a type that
  // allocates, such as a vector of strings.
  T (*make_default)() = nullptr;  // nullptr: the type's zero value

  // The test for an empty alias matters: without it a document key of `""` would match each field
  // that has no alias.
  constexpr bool answers_to(std::string_view name) const {
    return name == key || (!alias.empty() && name == alias);
  }
};

struct Required {};
inline constexpr Required required{};
struct ReadOnly {};
inline constexpr ReadOnly read_only{};
template <class T>
struct OrDefault {
  T (*make)();
};
template <class T>
constexpr OrDefault<T> or_default(T (*make)()) {
  return {make};
}

template <class R, class T>
constexpr void apply_option(Field<R, T>& f, Required) { f.required = true; }
template <class R, class T>
constexpr void apply_option(Field<R, T>& f, ReadOnly) { f.written = false; }
// T is deduced from both arguments, so a default whose type is not exactly the field's does not
// compile.
template <class R, class T>
constexpr void apply_option(Field<R, T>& f, OrDefault<T> d) { f.make_default = d.make; }

template <class R, class T, class... Opts>
constexpr Field<R, T> field(std::string_view key, std::string_view alias, T R::*member,
                            Opts... opts) {
  Field<R, T> f{key, alias, member};
  (apply_option(f, opts), ...);
  return f;
}
template <class R, class T, class... Opts>
constexpr Field<R, T> field(std::string_view key, T R::*member, Opts... opts) {
  return field(key, std::string_view{}, member, opts...);
}

// Specialised once per record in fields.h: `name` (for "struct <name>") and `fields`, a tuple of
// Field in declaration order (array-form order and written key order).
template <class R>
struct Record;

// True for a type whose Record specialisation has `fields`. That specialisation must be visible
// before the trait is first used for the type, since the compiler keeps the first answer.
template <class T, class = void>
struct is_record : std::false_type {};
template <class T>
struct is_record<T, std::void_t<decltype(Record<T>::fields)>> : std::true_type {};

// Counts read-only fields too, so AppConfig gives 38 although it writes 36 keys.
template <class R>
constexpr std::size_t field_count() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(Record<R>::fields)>>;
}

// ---- Texts --------------------------------------------------------------------------------

struct ValueError {
  std::string text;
};
[[noreturn]] inline void value_fail(std::string text) { throw ValueError{std::move(text)}; }

inline std::string missing_field(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}
inline std::string duplicate_field(std::string_view key) {
  return "duplicate field `" + std::string(key) + "`";
}
template <class R>
std::string struct_name() {
  return "struct " + std::string(Record<R>::name);
}
template <class R>
std::string struct_with_elements() {
  return struct_name<R>() + " with " + std::to_string(field_count<R>()) + " elements";
}

std::string describe_number(const json::Number& n);
// Takes the value the reader stands at and fails with the invalid-type error for it.
[[noreturn]] void text_type_error(json::TextReader& r, json::TextReader::Next next,
                                  std::string_view expected);

// ---- Field types --------------------------------------------------------------------------

template <class T, class = void>
struct Codec;

// Each Codec gives two reads and a write. The text reads peek at the kind before consuming
// anything, so a wrong value can still be described in the error.
template <>
struct Codec<std::string> {
  static void read(json::TextReader& r, std::string& out) {
    auto next = r.peek_value();
    if (next != json::TextReader::Next::string) text_type_error(r, next, "a string");
    out.assign(r.read_string());
  }
  static void read(const json::Value& v, std::string& out) {
    if (!v.is_string()) value_fail(json::invalid_type(json::describe(v), "a string"));
    out = v.as_string();
  }
  static void write(json::Writer& w, const std::string& s) { w.string(s); }
};

template <>
struct Codec<bool> {
  static void read(json::TextReader& r, bool& out) {
    auto next = r.peek_value();
    if (next != json::TextReader::Next::boolean) text_type_error(r, next, "a boolean");
    out = r.read_bool();
  }
  static void read(const json::Value& v, bool& out) {
    if (!v.is_bool()) value_fail(json::invalid_type(json::describe(v), "a boolean"));
    out = v.as_bool();
  }
  static void write(json::Writer& w, bool b) { w.boolean(b); }
};

// Whole numbers: written without fraction or exponent, range-checked against the type.
template <class U>
struct Codec<U, std::enable_if_t<std::is_same_v<U, std::uint32_t> ||
                                 std::is_same_v<U, std::uint64_t>>> {
  static constexpr std::string_view kExpected = sizeof(U) == 4 ? "u32" : "u64";
  static void read(json::TextReader& r, U& out) {
    auto next = r.peek_value();
    if (next != json::TextReader::Next::number) text_type_error(r, next, kExpected);
    json::Number n = r.read_number();
    // A real is the wrong type, whereas an integer out of range is the right type with a bad
    // value. For u32, -1 and 4294967296 both reach the second check and give `invalid value`.
    if (n.form == json::Number::Form::real) {
      r.fail(json::invalid_type(describe_number(n), kExpected));
    }
    if (n.form != json::Number::Form::unsigned_integer || n.u > std::numeric_limits<U>::max()) {
      r.fail(json::invalid_value(describe_number(n), kExpected));
    }
    out = static_cast<U>(n.u);
  }
  static void read(const json::Value& v, U& out) {
    if (!v.is_integer()) value_fail(json::invalid_type(json::describe(v), kExpected));
    if (!v.is_u64() || v.as_u64() > std::numeric_limits<U>::max()) {
      value_fail(json::invalid_value(json::describe(v), kExpected));
    }
    out = static_cast<U>(v.as_u64());
  }
  static void write(json::Writer& w, U u) { w.uint(u); }
};

template <>
struct Codec<double> {
  static void read(json::TextReader& r, double& out) {
    auto next = r.peek_value();
    if (next != json::TextReader::Next::number) text_type_error(r, next, "f64");
    // Taken whatever the number's form, so an integer such as 40 is accepted for a double.
    out = r.read_number().d;
  }
  static void read(const json::Value& v, double& out) {
    if (!v.is_number()) value_fail(json::invalid_type(json::describe(v), "f64"));
    out = v.as_double();
  }
  static void write(json::Writer& w, double d) { w.real(d); }
};

// Null gives an empty optional, and so does an absent key unless the table supplies a default. An
// empty one is written as null, not left out, so its key stays present in the output.
template <class T>
struct Codec<std::optional<T>> {
  static void read(json::TextReader& r, std::optional<T>& out) {
    if (r.peek_value() == json::TextReader::Next::null) {
      r.read_null();
      out.reset();
      return;
    }
    T v{};
    Codec<T>::read(r, v);
    out = std::move(v);
  }
  static void read(const json::Value& v, std::optional<T>& out) {
    if (v.is_null()) {
      out.reset();
      return;
    }
    T t{};
    Codec<T>::read(v, t);
    out = std::move(t);
  }
  static void write(json::Writer& w, const std::optional<T>& o) {
    if (o) Codec<T>::write(w, *o);
    else w.null();
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static void read(json::TextReader& r, std::vector<T>& out) {
    auto next = r.peek_value();
    if (next != json::TextReader::Next::array) text_type_error(r, next, "a sequence");
    // The list may already hold the struct's initial entries: AppConfig starts with `__default__`,
    // which `[]` must remove and `["Fox"]` must replace, not extend.
    out.clear();
    r.begin_array();
    while (r.next_element()) Codec<T>::read(r, out.emplace_back());
  }
  static void read(const json::Value& v, std::vector<T>& out) {
    if (!v.is_array()) value_fail(json::invalid_type(json::describe(v), "a sequence"));
    out.clear();
    out.reserve(v.as_array().size());
    for (const json::Value& e : v.as_array()) Codec<T>::read(e, out.emplace_back());
  }
  static void write(json::Writer& w, const std::vector<T>& list) {
    w.begin_array();
    for (const T& e : list) Codec<T>::write(w, e);
    w.end_array();
  }
};

template <class T>
struct Codec<std::map<std::string, T>> {
  static void read(json::TextReader& r, std::map<std::string, T>& out) {
    auto next = r.peek_value();
    if (next != json::TextReader::Next::object) text_type_error(r, next, "a map");
    out.clear();
    r.begin_object();
    std::string_view key;
    while (r.next_key(key)) {
      std::string k(key);  // the key may sit in the scratch buffer the value reuses
      r.begin_member_value();
      // A fresh value for each member, so a repeated key replaces the earlier entry whole instead
      // of being merged into it.
      T value{};
      Codec<T>::read(r, value);
      out.insert_or_assign(std::move(k), std::move(value));  // a later member wins
    }
  }
  static void read(const json::Value& v, std::map<std::string, T>& out) {
    if (!v.is_object()) value_fail(json::invalid_type(json::describe(v), "a map"));
    out.clear();
    for (const auto& [k, e] : v.as_object()) Codec<T>::read(e, out[k]);
  }
  static void write(json::Writer& w, const std::map<std::string, T>& m) {
    w.begin_object();
    // std::map iterates in key order, so the output is sorted and does not keep the order of the
    // document read.
    for (const auto& [k, e] : m) {
      w.key(k);
      Codec<T>::write(w, e);
    }
    w.end_object();
  }
};

// ---- Records ------------------------------------------------------------------------------

template <class R, class F>
void for_each_field(F&& f) {
  // The comma fold runs left to right, so fields are visited in table order; array positions, mask
  // bits and written key order all rely on that.
  std::apply([&](const auto&... fs) { (f(fs), ...); }, Record<R>::fields);
}

// Calls f(field, index) for the field that answers to `name`; false when none does.
template <class R, class F>
bool with_field_named(std::string_view name, F&& f) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    // The `||` fold stops at the first field that matches, and `, true` makes the match count
    // whatever `f` returns. If two fields shared a name, the later one could not be reached by it.
    return ((std::get<I>(Record<R>::fields).answers_to(name) &&
             (f(std::get<I>(Record<R>::fields), I), true)) ||
            ...);
  }(std::make_index_sequence<field_count<R>()>{});
}

template <class R, class T>
void set_default(const Field<R, T>& f, R& out) {
  // Overwrites the member's own initialiser with the table's default or T{}. A bool that starts as
  // true in the struct becomes false when its key is absent, unless the table uses or_default.
  out.*f.member = f.make_default ? f.make_default() : T{};
}

// After the members of an object: the first unset required field (declaration order) fails,
// every other unset field takes its default.
template <class R, class Fail>
void finish_object(R& out, std::uint64_t set, Fail&& fail) {
  std::size_t i = 0;
  for_each_field<R>([&](const auto& f) {
    // The 1 is widened before the shift; shifting a 32-bit int by 32 or more is undefined, and
    // AppConfig has 38 fields.
    if (!(set & (std::uint64_t{1} << i))) {
      if (f.required) fail(missing_field(f.key));
      set_default(f, out);
    }
    ++i;
  });
}

// A record can be read from an object or from an array of its fields in table order, but is
// written as an object alone.
template <class R>
struct Codec<R, std::enable_if_t<is_record<R>::value>> {
  static_assert(field_count<R>() <= 64, "the set-field mask holds 64 fields");

  static void read(json::TextReader& r, R& out) {
    switch (auto next = r.peek_value()) {
      case json::TextReader::Next::object: return read_object(r, out);
      case json::TextReader::Next::array: return read_array(r, out);
      default: text_type_error(r, next, struct_name<R>());
    }
  }

  static void read(const json::Value& v, R& out) {
    if (v.is_object()) return read_object(v.as_object(), out);
    if (v.is_array()) return read_array(v.as_array(), out);
    value_fail(json::invalid_type(json::describe(v), struct_name<R>()));
  }

  static void write(json::Writer& w, const R& rec) {
    w.begin_object();
    for_each_field<R>([&](const auto& f) {
      if (!f.written) return;
      w.key(f.key);
      Codec<typename std::remove_cvref_t<decltype(f)>::Type>::write(w, rec.*f.member);
    });
    w.end_object();
  }

 private:
  // Members in document order; a field met twice fails before its value is looked at.
  static void read_object(json::TextReader& r, R& out) {
    std::uint64_t set = 0;
    r.begin_object();
    std::string_view key;
    while (r.next_key(key)) {
      bool known = with_field_named<R>(key, [&](const auto& f, std::size_t i) {
        // Tested before the colon and value are taken, so the error stands at the repeated key,
        // also when that key is the alias of one already met.
        if (set & (std::uint64_t{1} << i)) r.fail(duplicate_field(f.key));
        set |= std::uint64_t{1} << i;
        r.begin_member_value();
        Codec<typename std::remove_cvref_t<decltype(f)>::Type>::read(r, out.*f.member);
      });
      // An unknown member is no error, but its value must still be consumed to reach the next key.
      if (!known) {
        r.begin_member_value();
        r.skip_value();
      }
    }
    // The closing brace has been read by now, so a missing field in `{}` is reported at column 2.
    finish_object(out, set, [&](const std::string& text) { r.fail(text); });
  }

  // Members in ascending byte order of their keys; only a key and its alias can collide.
  static void read_object(const json::Value::Object& members, R& out) {
    std::uint64_t set = 0;
    for (const auto& member : members) {
      const json::Value& value = member.second;  // a named reference: lambdas may capture it
      with_field_named<R>(member.first, [&](const auto& f, std::size_t i) {
        if (set & (std::uint64_t{1} << i)) value_fail(duplicate_field(f.key));
        set |= std::uint64_t{1} << i;
        Codec<typename std::remove_cvref_t<decltype(f)>::Type>::read(value, out.*f.member);
      });
    }
    finish_object(out, set, [](const std::string& text) { value_fail(text); });
  }

  static void read_array(json::TextReader& r, R& out) {
    r.begin_array();
    bool ended = false;
    std::size_t i = 0;
    for_each_field<R>([&](const auto& f) {
      // Once the end has been met, next_element is not called again. For AppConfig and `[1,
      // "dark"]`, i = 0 and 1 are read, the array ends at i = 2, and the required `language` gives
      // `invalid length 2`: the first index without an element equals the count.
      if (!ended && !r.next_element()) ended = true;
      if (!ended) {
        Codec<typename std::remove_cvref_t<decltype(f)>::Type>::read(r, out.*f.member);
      } else {
        if (f.required) r.fail(json::invalid_length(i, struct_with_elements<R>()));
        set_default(f, out);
      }
      ++i;
    });
    // When each field got an element, the loop has not yet looked for the closing bracket; this
    // demands it, so an extra element is rejected. If the array ended early, its end was already
    // met.
    if (!ended) r.end_array_exactly();
  }

  static void read_array(const json::Value::Array& elements, R& out) {
    std::size_t i = 0;
    for_each_field<R>([&](const auto& f) {
      if (i < elements.size()) {
        Codec<typename std::remove_cvref_t<decltype(f)>::Type>::read(elements[i], out.*f.member);
      } else {
        if (f.required) value_fail(json::invalid_length(i, struct_with_elements<R>()));
        set_default(f, out);
      }
      ++i;
    });
    // Comes after the fields, so a bad element among them is reported ahead of the excess length.
    if (elements.size() > field_count<R>()) {
      value_fail(json::invalid_length(elements.size(), "fewer elements in array"));
    }
  }
};

// ---- Entry points used by the record operations -------------------------------------------

template <class R>
Result<R> from_text(std::string_view text) {
  json::TextReader r(text);
  // A partly filled `out` is dropped when reading throws. Other exceptions, such as a failed
  // allocation, pass through to the caller.
  try {
    R out{};
    Codec<R>::read(r, out);
    // Rejects text after the record; running last, it lets an error inside the record come first.
    r.finish();
    return out;
  } catch (json::TextError& e) {
    return make_error(std::move(e.text));
  }
}

template <class R>
Result<R> from_value(const json::Value& v) {
  try {
    R out{};
    Codec<R>::read(v, out);
    return out;
  } catch (ValueError& e) {
    return make_error(std::move(e.text));
  }
}

template <class T>
std::string write(const T& rec, json::Layout layout) {
  std::string out;
  json::Writer w(out, layout);
  Codec<T>::write(w, rec);
  return out;
}

// A named argument of a command read by `read`, wrapped as the dispatcher rejects it:
// "invalid args `<key>` for command `<command>`: <cause>".
template <class R>
Result<R> read_arg(const json::Value& args, std::string_view key, std::string_view command,
                   Result<R> (*read)(const json::Value&)) {
  // An absent key gives a null pointer, and so do arguments that are an array instead of an
  // object. A key holding JSON null is found and left to `read` to judge.
  const json::Value* v = args.find(key);
  if (v == nullptr) return make_error(json::invalid_args(key, command, json::missing_key(command, key)));
  Result<R> r = read(*v);
  if (!r) return make_error(json::invalid_args(key, command, r.error()));
  return r;
}

}  // namespace mirvane::records::codec
