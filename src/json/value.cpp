/*
 * Gives typed access to a JSON value held in the variant v_, whose alternative index serves as the
 * type tag. The code addresses alternatives by number, so their order must match the cases in
 * kind(): two integer forms, signed at 2 and unsigned at 3, share one kind. The as_ accessors
 * assert the type and then use std::get, which still throws on a wrong alternative when asserts
 * are compiled out. set() and push_back() turn a null into a container, so a tree can be built
 * from an empty value.
 */
#include "json/value.h"

#include <cassert>
#include <limits>

namespace mirvane::json {

Value::Kind Value::kind() const {
  switch (v_.index()) {
    case 0: return Kind::null;
    case 1: return Kind::boolean;
    case 2:
    case 3: return Kind::integer;
    case 4: return Kind::real;
    case 5: return Kind::string;
    case 6: return Kind::array;
    default: return Kind::object;
  }
}

// A number stored as unsigned also qualifies while it is at most 2^63-1, which makes the cast in
// as_i64() lossless.
bool Value::is_i64() const {
  if (v_.index() == 2) return true;
  return v_.index() == 3 &&
         std::get<3>(v_) <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

bool Value::as_bool() const {
  assert(is_bool() && "Value::as_bool() on a non-boolean");
  return std::get<1>(v_);
}

std::uint64_t Value::as_u64() const {
  assert(is_u64() && "Value::as_u64() on a value that is not a non-negative integer");
  return std::get<3>(v_);
}

std::int64_t Value::as_i64() const {
  assert(is_i64() && "Value::as_i64() on a value outside i64");
  if (v_.index() == 2) return std::get<2>(v_);
  return static_cast<std::int64_t>(std::get<3>(v_));
}

// Integers beyond 2^53 may be rounded to the nearest double.
double Value::as_double() const {
  assert(is_number() && "Value::as_double() on a non-number");
  switch (v_.index()) {
    case 2: return static_cast<double>(std::get<2>(v_));
    case 3: return static_cast<double>(std::get<3>(v_));
    default: return std::get<4>(v_);
  }
}

const std::string& Value::as_string() const {
  assert(is_string() && "Value::as_string() on a non-string");
  return std::get<5>(v_);
}
std::string& Value::as_string() {
  assert(is_string() && "Value::as_string() on a non-string");
  return std::get<5>(v_);
}
const Value::Array& Value::as_array() const {
  assert(is_array() && "Value::as_array() on a non-array");
  return std::get<6>(v_);
}
Value::Array& Value::as_array() {
  assert(is_array() && "Value::as_array() on a non-array");
  return std::get<6>(v_);
}
const Value::Object& Value::as_object() const {
  assert(is_object() && "Value::as_object() on a non-object");
  return std::get<7>(v_);
}
Value::Object& Value::as_object() {
  assert(is_object() && "Value::as_object() on a non-object");
  return std::get<7>(v_);
}

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const auto& o = std::get<7>(v_);
  auto it = o.find(key);
  return it == o.end() ? nullptr : &it->second;
}

Value& Value::set(std::string key, Value v) {
  if (is_null()) v_ = Object{};
  assert(is_object() && "Value::set() on a value that is neither null nor an object");
  // Finds or creates the member, so setting an existing key replaces its value.
  auto& slot = std::get<7>(v_)[std::move(key)];
  slot = std::move(v);
  return slot;
}

Value& Value::push_back(Value v) {
  if (is_null()) v_ = Array{};
  assert(is_array() && "Value::push_back() on a value that is neither null nor an array");
  auto& a = std::get<6>(v_);
  a.push_back(std::move(v));
  return a.back();
}

bool same_as_page_reads(const Value& a, const Value& b) {
  // Comes before the kind test because 5 and 5.0 differ in kind yet must match. Large integers
  // that round to the same double match too, such as 9007199254740992 and 9007199254740993.
  if (a.is_number() && b.is_number()) return a.as_double() == b.as_double();
  if (a.kind() != b.kind()) return false;
  if (a.is_array()) {
    const auto& x = a.as_array();
    const auto& y = b.as_array();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (!same_as_page_reads(x[i], y[i])) return false;
    return true;
  }
  if (a.is_object()) {
    const auto& x = a.as_object();
    const auto& y = b.as_object();
    if (x.size() != y.size()) return false;
    // Walking both in step relies on objects iterating in key order; the equal sizes keep j within
    // its range.
    for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
      if (i->first != j->first || !same_as_page_reads(i->second, j->second)) return false;
    return true;
  }
  // Only nulls, booleans and strings get this far.
  return a == b;
}

}  // namespace mirvane::json
