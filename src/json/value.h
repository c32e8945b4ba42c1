// A parsed JSON value: what command arguments and the opaque palettes and notes documents are
// held as between the bridge and the command bodies.
//
// Integers are kept apart from reals so that a whole number keeps its exact value and its
// "integer" description in error texts: a non-negative integer is held as unsigned 64-bit, a
// negative one as signed 64-bit, so every u64 and every i64 survives a read and a write. Objects
// hold their keys in ascending byte order, one member per key (the parser lets a later duplicate
// replace an earlier one). A plain value type: copyable, movable, no shared state, any thread.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace mirvane::json {

class Value {
 public:
  using Array = std::vector<Value>;
  // std::less<> compares std::string bytes as unsigned char, which is the byte order the value
  // reader walks members in.
  using Object = std::map<std::string, Value, std::less<>>;

  enum class Kind { null, boolean, integer, real, string, array, object };

  Value() = default;  // null
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
  Value(I i) {
    if constexpr (std::is_signed_v<I>) {
      if (i < 0) {
        v_ = static_cast<std::int64_t>(i);
        return;
      }
    }
    v_ = static_cast<std::uint64_t>(i);
  }
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}

  static Value array() { return Value(Array{}); }
  static Value object() { return Value(Object{}); }

  Kind kind() const;
  bool is_null() const { return v_.index() == 0; }
  bool is_bool() const { return v_.index() == 1; }
  // A number written without fraction or exponent that fits 64 bits (signed or unsigned).
  bool is_integer() const { return v_.index() == 2 || v_.index() == 3; }
  bool is_real() const { return v_.index() == 4; }
  bool is_number() const { return is_integer() || is_real(); }
  bool is_string() const { return v_.index() == 5; }
  bool is_array() const { return v_.index() == 6; }
  bool is_object() const { return v_.index() == 7; }
  // An integer that fits the named type (is_u64: 0..2^64-1, is_i64: -2^63..2^63-1).
  bool is_u64() const { return v_.index() == 3; }
  bool is_i64() const;

  // Accessors assert the kind; check with is_* first.
  bool as_bool() const;
  std::uint64_t as_u64() const;
  std::int64_t as_i64() const;
  // Any number as the nearest double.
  double as_double() const;
  const std::string& as_string() const;
  std::string& as_string();
  const Array& as_array() const;
  Array& as_array();
  const Object& as_object() const;
  Object& as_object();

  // The member `key` of an object; nullptr when absent or when this is not an object.
  const Value* find(std::string_view key) const;

  // Sets (or replaces) a member, turning a null into an empty object first. Asserts on any other
  // kind. Returns the stored member.
  Value& set(std::string key, Value v);
  // Appends an element, turning a null into an empty array first. Asserts on any other kind.
  Value& push_back(Value v);

  friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

 private:
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, Array,
               Object>
      v_;
};

// Whether `a` and `b` are the same value as a page's script holds them: every number by its
// nearest double (5, 5.0 and 5e0 are one number, as are 0 and -0), everything else as ==.
bool same_as_page_reads(const Value& a, const Value& b);

}  // namespace mirvane::json
