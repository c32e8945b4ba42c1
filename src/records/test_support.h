// Helpers for the record tests: run one text through a record's text reader or, parsed first,
// through its value reader, and give "ok" or the error text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/result.h"
#include "json/parse.h"
#include "json/value.h"

namespace mirvane::records::testing {

template <class R>
std::string outcome(const Result<R>& r) {
  return r ? std::string("ok") : r.error();
}

template <class R>
std::string read_text(Result<R> (*reader)(std::string_view), std::string_view text) {
  return outcome(reader(text));
}

template <class R>
std::string read_value(Result<R> (*reader)(const json::Value&), std::string_view text) {
  auto v = json::parse(text);
  if (!v) return "unparsable: " + v.error();
  return outcome(reader(*v));
}

inline json::Value parsed(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << v.error();
  return v ? *v : json::Value();
}

// The text reader's error is the value reader's cause plus a position on line 1.
inline bool is_cause_on_line_1(const std::string& text_error, const std::string& cause) {
  return text_error.rfind(cause + " at line 1 column ", 0) == 0;
}

}  // namespace mirvane::records::testing
