/*
 * Turns members of a script object into typed C++ values, and a whole options object into a window
 * record. Each arg_ reader fetches its member, answers an empty optional when there is nothing,
 * checks the type and only then converts, so script coercion never decides a result.
 * read_window_record passes its keys through one RecordReader, which leaves a default in place for
 * a missing key and holds the first error until all reads are done.
 */
#include "shell/jsc_args.h"

#include <glib.h>

#include <cmath>

namespace mirvane::shell {

JsValue JsValue::member(const char* key) const {
  // Something that is not an object, such as the number 42, has no members here: the readers see
  // the empty result as an absent argument, not as a type error.
  if (!v_ || !jsc_value_is_object(v_)) return JsValue();
  // The property comes back as a new reference, which the returned JsValue takes over and
  // releases.
  return JsValue(jsc_value_object_get_property(v_, key));
}

static Error type_error(const char* key, const char* kind) {
  return make_error(std::string("invalid argument `") + key + "`: expected " + kind);
}

Result<std::optional<std::string>> arg_string(const JsValue& args, const char* key) {
  JsValue m = args.member(key);
  if (m.is_nothing()) return std::optional<std::string>();
  // The check has to come before the conversion, which would turn the number 5 into the text "5"
  // instead of failing.
  if (!jsc_value_is_string(m.get())) return type_error(key, "a string");
  gchar* s = jsc_value_to_string(m.get());
  std::optional<std::string> out(std::string(s ? s : ""));
  g_free(s);
  return out;
}

Result<std::optional<double>> arg_number(const JsValue& args, const char* key) {
  JsValue m = args.member(key);
  if (m.is_nothing()) return std::optional<double>();
  if (!jsc_value_is_number(m.get())) return type_error(key, "a number");
  double d = jsc_value_to_double(m.get());
  // Infinity and NaN pass as numbers in script, so 1/0 gets this far and is refused here.
  if (!std::isfinite(d)) return type_error(key, "a finite number");
  return std::optional<double>(d);
}

Result<std::optional<bool>> arg_bool(const JsValue& args, const char* key) {
  JsValue m = args.member(key);
  if (m.is_nothing()) return std::optional<bool>();
  // Converting first would follow script truthiness and read the text 'yes' as true.
  if (!jsc_value_is_boolean(m.get())) return type_error(key, "a boolean");
  return std::optional<bool>(jsc_value_to_boolean(m.get()));
}

Result<std::optional<std::vector<std::string>>> arg_strings(const JsValue& args, const char* key) {
  JsValue m = args.member(key);
  if (m.is_nothing()) return std::optional<std::vector<std::string>>();
  if (!jsc_value_is_array(m.get())) return type_error(key, "a list of strings");
  JsValue len(jsc_value_object_get_property(m.get(), "length"));
  int n = jsc_value_to_int32(len.get());
  std::vector<std::string> out;
  // One wrong item refuses the whole list: ['png', 1] fails at index 1 and the copied "png" is
  // dropped. An empty list gives an empty vector, which callers can tell from a missing one.
  for (int i = 0; i < n; ++i) {
    JsValue item(jsc_value_object_get_property_at_index(m.get(), static_cast<guint>(i)));
    if (!jsc_value_is_string(item.get())) return type_error(key, "a list of strings");
    gchar* s = jsc_value_to_string(item.get());
    out.emplace_back(s ? s : "");
    g_free(s);
  }
  return std::optional<std::vector<std::string>>(std::move(out));
}

std::string to_json(const JsValue& v) {
  if (v.is_nothing()) return "null";
  gchar* s = jsc_value_to_json(v.get(), 0);
  // A null from the engine also becomes the text null, so callers get text either way.
  std::string out = s ? s : "null";
  g_free(s);
  return out;
}

namespace {

// Reads one optional member into `out` when present; remembers the first error.
struct RecordReader {
  // Held by reference: the options must outlive the reader.
  const JsValue& o;
  std::optional<std::string> error;

  void text(const char* key, std::string& out) {
    auto r = arg_string(o, key);
    if (!r) return fail(r.error());
    // The first star opens the Result, the second the optional; an absent member leaves the
    // caller's default untouched.
    if (*r) out = **r;
  }
  void text(const char* key, std::optional<std::string>& out) {
    auto r = arg_string(o, key);
    if (!r) return fail(r.error());
    // Here an absent member leaves the field unset, so "not given" stays distinct from an empty
    // text.
    if (*r) out = **r;
  }
  void number(const char* key, double& out) {
    auto r = arg_number(o, key);
    if (!r) return fail(r.error());
    if (*r) out = **r;
  }
  void number(const char* key, std::optional<double>& out) {
    auto r = arg_number(o, key);
    if (!r) return fail(r.error());
    if (*r) out = **r;
  }
  void flag(const char* key, bool& out) {
    auto r = arg_bool(o, key);
    if (!r) return fail(r.error());
    if (*r) out = **r;
  }
  void flag(const char* key, std::optional<bool>& out) {
    auto r = arg_bool(o, key);
    if (!r) return fail(r.error());
    if (*r) out = **r;
  }
  void fail(const std::string& e) {
    // Later errors are dropped: with both label: 5 and width: '300', the label's error is reported
    // because it is read first.
    if (!error) error = e;
  }
};

}  // namespace

Result<manifest::WindowRecord> read_window_record(const JsValue& options) {
  manifest::WindowRecord rec;
  RecordReader r{options, {}};
  r.text("label", rec.label);
  r.text("url", rec.url);
  r.text("title", rec.title);
  r.number("width", rec.width);
  r.number("height", rec.height);
  r.number("x", rec.x);
  r.number("y", rec.y);
  r.flag("center", rec.center);
  r.number("minWidth", rec.min_width);
  r.number("minHeight", rec.min_height);
  r.number("maxWidth", rec.max_width);
  r.number("maxHeight", rec.max_height);
  r.flag("preventOverflow", rec.prevent_overflow);
  r.flag("resizable", rec.resizable);
  r.flag("maximizable", rec.maximizable);
  r.flag("minimizable", rec.minimizable);
  r.flag("closable", rec.closable);
  r.flag("fullscreen", rec.fullscreen);
  r.flag("maximized", rec.maximized);
  r.flag("focus", rec.focus);
  r.flag("focusable", rec.focusable);
  r.flag("visible", rec.visible);
  r.flag("decorations", rec.decorations);
  r.flag("transparent", rec.transparent);
  r.flag("shadow", rec.shadow);
  r.flag("alwaysOnTop", rec.always_on_top);
  r.flag("alwaysOnBottom", rec.always_on_bottom);
  r.flag("skipTaskbar", rec.skip_taskbar);
  r.flag("visibleOnAllWorkspaces", rec.visible_on_all_workspaces);
  r.flag("contentProtected", rec.content_protected);
  r.flag("dragDropEnabled", rec.drag_drop_enabled);
  r.flag("zoomHotkeysEnabled", rec.zoom_hotkeys_enabled);
  r.flag("useHttpsScheme", rec.use_https_scheme);
  r.text("theme", rec.theme);
  r.text("backgroundColor", rec.background_color);
  r.flag("backgroundThrottling", rec.background_throttling);
  r.flag("devtools", rec.devtools);
  r.flag("incognito", rec.incognito);
  r.text("userAgent", rec.user_agent);
  r.text("parent", rec.parent);
  // Type errors come before the checks below, so a record with a bad width and no label reports
  // the width.
  if (r.error) return make_error(*r.error);
  // An absent label and an explicit '' end up alike here.
  if (rec.label.empty()) return make_error("missing window label");
  // This also sees the defaults of sizes not given. Zero and negative values are refused, and the
  // negated form would refuse NaN as well.
  if (!(rec.width > 0) || !(rec.height > 0)) return make_error("invalid window size");
  return rec;
}

}  // namespace mirvane::shell
