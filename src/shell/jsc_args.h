// Reading the arguments of a bridge call. The page's message arrives as a JavaScriptCore value
// (a copy in the UI process), so the shell reads the members it needs straight from it rather
// than going through JSON text; only the application's own commands get the arguments as JSON
// (jsc_value_to_json).
//
// Main thread (the value belongs to the context of the message). Absent members, `undefined` and
// `null` read as nullopt; a member of another type is an error naming the argument.
#pragma once

#include <jsc/jsc.h>

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "manifest/context.h"

namespace mirvane::shell {

// Owns one reference to a JSCValue.
class JsValue {
 public:
  JsValue() = default;
  explicit JsValue(JSCValue* owned) : v_(owned) {}
  JsValue(const JsValue& o) : v_(o.v_ ? JSC_VALUE(g_object_ref(o.v_)) : nullptr) {}
  JsValue& operator=(JsValue o) {
    std::swap(v_, o.v_);
    return *this;
  }
  ~JsValue() {
    if (v_) g_object_unref(v_);
  }
  JSCValue* get() const { return v_; }
  explicit operator bool() const { return v_ != nullptr; }
  // Absent, undefined and null.
  bool is_nothing() const {
    return !v_ || jsc_value_is_undefined(v_) || jsc_value_is_null(v_);
  }
  // The member `key` (a nothing value when this is not an object).
  JsValue member(const char* key) const;

 private:
  JSCValue* v_ = nullptr;
};

Result<std::optional<std::string>> arg_string(const JsValue& args, const char* key);
Result<std::optional<double>> arg_number(const JsValue& args, const char* key);
Result<std::optional<bool>> arg_bool(const JsValue& args, const char* key);
// A list of strings.
Result<std::optional<std::vector<std::string>>> arg_strings(const JsValue& args, const char* key);

// JSON text of a value; "null" for nothing.
std::string to_json(const JsValue& v);

// A window record from the page's creation options (the keys of the window configuration:
// `label`, `url`, `title`, `width`, `height`, `x`, `y`, `center`, `minWidth`, `minHeight`,
// `maxWidth`, `maxHeight`, `resizable`, `maximizable`, `minimizable`, `closable`, `focus`,
// `focusable`, `visible`, `decorations`, `transparent`, `shadow`, `alwaysOnTop`, `skipTaskbar`,
// `dragDropEnabled`, `zoomHotkeysEnabled`, ...). Missing keys keep the record's defaults.
// Errors: "missing window label", or the argument's type error.
Result<manifest::WindowRecord> read_window_record(const JsValue& options);

}  // namespace mirvane::shell
