#include "shell/facility_args.h"

#include "json/text_reader.h"

namespace mirvane::shell {

namespace {

Error type_error(std::string_view key, const char* kind) {
  return make_error("invalid argument `" + std::string(key) + "`: expected " + kind);
}

// The member, or null for nothing (absent, null, or arguments that are not an object).
const json::Value* present(const json::Value& args, std::string_view key) {
  const json::Value* m = args.find(key);
  return m && !m->is_null() ? m : nullptr;
}

}  // namespace

Result<std::optional<std::string>> arg_string(const json::Value& args, std::string_view key) {
  const json::Value* m = present(args, key);
  if (!m) return std::optional<std::string>();
  if (!m->is_string()) return type_error(key, "a string");
  return std::optional<std::string>(m->as_string());
}

Result<std::optional<double>> arg_number(const json::Value& args, std::string_view key) {
  const json::Value* m = present(args, key);
  if (!m) return std::optional<double>();
  if (!m->is_number()) return type_error(key, "a number");
  return std::optional<double>(m->as_double());
}

Result<std::optional<bool>> arg_bool(const json::Value& args, std::string_view key) {
  const json::Value* m = present(args, key);
  if (!m) return std::optional<bool>();
  if (!m->is_bool()) return type_error(key, "a boolean");
  return std::optional<bool>(m->as_bool());
}

Result<std::optional<std::vector<std::string>>> arg_strings(const json::Value& args,
                                                           std::string_view key) {
  const json::Value* m = present(args, key);
  if (!m) return std::optional<std::vector<std::string>>();
  if (!m->is_array()) return type_error(key, "a list of strings");
  std::vector<std::string> out;
  out.reserve(m->as_array().size());
  for (const json::Value& item : m->as_array()) {
    if (!item.is_string()) return type_error(key, "a list of strings");
    out.push_back(item.as_string());
  }
  return std::optional<std::vector<std::string>>(std::move(out));
}

std::string member_text(std::string_view args_text, std::string_view key) {
  std::string_view found = "null";
  try {
    json::TextReader r(args_text);
    if (r.peek_value() != json::TextReader::Next::object) return std::string(found);
    r.begin_object();
    std::string_view name;
    while (r.next_key(name)) {
      const bool wanted = name == key;
      r.begin_member_value();
      if (wanted) found = r.skip_value_text();
      else r.skip_value();
    }
  } catch (const json::TextError&) {
    return "null";
  }
  return std::string(found);
}

namespace {

// Reads one optional member into `out` when present; remembers the first error.
struct RecordReader {
  const json::Value& o;
  std::optional<std::string> error;

  template <typename T, typename Read>
  void read(std::string_view key, T& out, Read read) {
    auto r = read(o, key);
    if (!r) {
      if (!error) error = r.error();
      return;
    }
    if (*r) out = **r;
  }
  template <typename T>
  void text(std::string_view key, T& out) { read(key, out, arg_string); }
  template <typename T>
  void number(std::string_view key, T& out) { read(key, out, arg_number); }
  template <typename T>
  void flag(std::string_view key, T& out) { read(key, out, arg_bool); }
};

}  // namespace

Result<manifest::WindowRecord> read_window_record(const json::Value& options) {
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
  if (r.error) return make_error(*r.error);
  if (rec.label.empty()) return make_error("missing window label");
  if (!(rec.width > 0) || !(rec.height > 0)) return make_error("invalid window size");
  return rec;
}

}  // namespace mirvane::shell
