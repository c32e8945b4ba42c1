// The facilities other than windows as the page reaches them ("plugin:<facility>|<command>"):
// events, dialogs, start with login, the opener, the process shell, file access and the app's
// identity; and the routing of every facility call to its handler. Every call here has passed
// the permission set for the calling window; scoped facilities still check their scope.
// Main thread.
#include <fstream>
#include <map>
#include <sstream>

#include "manifest/permissions.h"
#include "shell/facilities/dialogs.h"
#include "shell/facilities/user_folders.h"
#include "shell/facility_args.h"
#include "shell/facility_host.h"

namespace mirvane::shell {

namespace {

void resolve_bool_to(Responder& r, bool b) { r.resolve(b ? "true" : "false"); }
void resolve_bool(FacilityCall& c, bool b) { resolve_bool_to(*c.responder, b); }

void settle(FacilityCall& c, const Result<void>& r) {
  r ? c.responder->resolve("null") : c.responder->reject(r.error());
}

// ---- event --------------------------------------------------------------------------------

bool event_name(FacilityCall& c, std::string& out) {
  auto e = arg_string(c.args, "event");
  if (!e || !*e || (*e)->empty()) {
    c.responder->reject("invalid argument `event`: expected an event name");
    return false;
  }
  out = **e;
  return true;
}

// The payload goes on as the page wrote it, members in its order.
void event_emit(FacilityHost& host, FacilityCall& c) {
  std::string event;
  if (!event_name(c, event)) return;
  const std::string payload = member_text(c.args_text, "payload");
  c.responder->resolve("null");
  host.emit_now(std::nullopt, event, payload);
}

void event_emit_to(FacilityHost& host, FacilityCall& c) {
  std::string event;
  if (!event_name(c, event)) return;
  auto to = arg_string(c.args, "target");
  if (!to || !*to) return c.responder->reject("invalid argument `target`: expected a window label");
  const std::string payload = member_text(c.args_text, "payload");
  c.responder->resolve("null");
  host.emit_now(std::string_view(**to), event, payload);
}

void event_listen(FacilityHost& host, FacilityCall& c) {
  std::string event;
  if (!event_name(c, event)) return;
  host.listen(c.caller->label, event);
  c.responder->resolve("null");
}

void event_unlisten(FacilityHost& host, FacilityCall& c) {
  std::string event;
  if (!event_name(c, event)) return;
  host.unlisten(c.caller->label, event);
  c.responder->resolve("null");
}

// ---- dialog -------------------------------------------------------------------------------

bool dialog_options(FacilityCall& c, DialogOptions& out) {
  auto title = arg_string(c.args, "title");
  if (!title) return c.responder->reject(title.error()), false;
  out.title = title->value_or("");
  const json::Value* filters = c.args.find("filters");
  if (filters && !filters->is_null()) {
    if (!filters->is_array())
      return c.responder->reject("invalid argument `filters`: expected a list"), false;
    for (const json::Value& f : filters->as_array()) {
      auto name = arg_string(f, "name");
      auto ext = arg_strings(f, "extensions");
      if (!name || !ext) return c.responder->reject("invalid argument `filters`"), false;
      out.filters.push_back(FileFilter{name->value_or(""), ext->value_or(std::vector<std::string>{})});
    }
  }
  auto multiple = arg_bool(c.args, "multiple");
  if (!multiple) return c.responder->reject(multiple.error()), false;
  out.multiple = multiple->value_or(false);
  auto path = arg_string(c.args, "defaultPath");
  if (!path) return c.responder->reject(path.error()), false;
  if (*path) out.default_name = std::filesystem::path(**path).filename().string();
  return true;
}

void dialog_open(FacilityHost& host, FacilityCall& c) {
  DialogOptions options;
  if (!dialog_options(c, options)) return;
  auto directory = arg_bool(c.args, "directory");
  if (!directory) return c.responder->reject(directory.error());
  const bool multiple = options.multiple;
  const OpenTarget target = directory->value_or(false) ? OpenTarget::Folders : OpenTarget::Files;
  c.caller->page_dialogs.add(show_open_dialog(
      c.caller->window, options, target, host.settings_look(),
      [r = c.responder, multiple](std::optional<std::vector<std::filesystem::path>> paths) {
        if (!paths || paths->empty()) return r->resolve("null");
        if (!multiple) return r->resolve(json::quote(paths->front().string()));
        r->resolve(reply_text([&](json::Writer& w) {
          w.begin_array();
          for (const auto& p : *paths) w.string(p.string());
          w.end_array();
        }));
      }));
}

void dialog_save(FacilityHost& host, FacilityCall& c) {
  DialogOptions options;
  if (!dialog_options(c, options)) return;
  c.caller->page_dialogs.add(show_save_dialog(
      c.caller->window, options, host.settings_look(), [r = c.responder](std::optional<std::filesystem::path> p) {
        r->resolve(p ? json::quote(p->string()) : "null");
      }));
}

// `buttons` "okCancel" asks a question (the confirmation box, answered true for OK only), which
// goes with its page; a box with OK alone answers null and stays, as the news it tells does.
// Without a title the box bears the program's name: the asking window's title is long enough to
// be cut in a box's title bar, and stays in the language it was opened in.
void dialog_message(FacilityHost& host, FacilityCall& c) {
  auto message = arg_string(c.args, "message");
  auto title = arg_string(c.args, "title");
  auto kind = arg_string(c.args, "kind");
  auto buttons = arg_string(c.args, "buttons");
  if (!message || !title || !kind || !buttons) return c.responder->reject("invalid dialog arguments");
  const std::string b = buttons->value_or("ok");
  if (b != "ok" && b != "okCancel")
    return c.responder->reject("invalid argument `buttons`: expected \"ok\" or \"okCancel\"");
  const std::string t = title->value_or(host.identity().product_name);
  const BoxLook look = host.settings_look();
  if (b == "okCancel") {
    c.caller->page_dialogs.add(show_confirm(c.caller->window, t, message->value_or(""), look,
                                            [r = c.responder](bool ok) { resolve_bool_to(*r, ok); }));
    return;
  }
  MessageKind k = MessageKind::Info;
  if (kind->value_or("") == "warning") k = MessageKind::Warning;
  if (kind->value_or("") == "error") k = MessageKind::Error;
  show_message(c.caller->window, t, message->value_or(""), k, look,
               [r = c.responder] { r->resolve("null"); });
}

// ---- autostart, opener, shell -------------------------------------------------------------

template <typename F>
void with_autostart(FacilityHost& host, FacilityCall& c, F f) {
  auto a = host.autostart();
  if (!a) return c.responder->reject(a.error());
  f(*a);
}

void autostart_enable(FacilityHost& host, FacilityCall& c) {
  with_autostart(host, c, [&](const Autostart& a) { settle(c, a.enable()); });
}

void autostart_disable(FacilityHost& host, FacilityCall& c) {
  with_autostart(host, c, [&](const Autostart& a) { settle(c, a.disable()); });
}

void autostart_is_enabled(FacilityHost& host, FacilityCall& c) {
  with_autostart(host, c, [&](const Autostart& a) {
    auto r = a.is_enabled();
    r ? resolve_bool(c, *r) : c.responder->reject(r.error());
  });
}

// The opener applies the permission set's URL scope itself.
void opener_open_url(FacilityHost& host, FacilityCall& c) {
  auto url = arg_string(c.args, "url");
  if (!url || !*url) return c.responder->reject("invalid argument `url`: expected a string");
  settle(c, host.opener().open_url(**url));
}

void opener_reveal(FacilityHost& host, FacilityCall& c) {
  auto path = arg_string(c.args, "path");
  if (!path || !*path) return c.responder->reject("invalid argument `path`: expected a string");
  settle(c, host.opener().open_path(std::filesystem::path(**path).parent_path()));
}

void shell_execute(FacilityHost&, FacilityCall& c) {
  auto program = arg_string(c.args, "program");
  if (!program) return c.responder->reject(program.error());
  settle(c, manifest::check_shell_program(program->value_or("")));
}

// ---- file access --------------------------------------------------------------------------

// The call's path, once its grants' scopes allow it; null after answering the call otherwise.
std::optional<std::string> scoped_path(FacilityCall& c) {
  auto path = arg_string(c.args, "path");
  if (!path || !*path) {
    c.responder->reject("invalid argument `path`: expected a string");
    return std::nullopt;
  }
  if (auto ok = manifest::check_fs_path(manifest::Allowed{c.scopes}, user_path_variables(), **path);
      !ok) {
    c.responder->reject(ok.error());
    return std::nullopt;
  }
  return std::move(*path);
}

void fs_read_text_file(FacilityHost&, FacilityCall& c) {
  auto path = scoped_path(c);
  if (!path) return;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return c.responder->reject("cannot read " + *path);
  std::ostringstream text;
  text << in.rdbuf();
  c.responder->resolve(json::quote(text.str()));
}

void fs_write_text_file(FacilityHost&, FacilityCall& c) {
  auto path = scoped_path(c);
  if (!path) return;
  auto data = arg_string(c.args, "data");
  if (!data || !*data) return c.responder->reject("invalid argument `data`: expected a string");
  std::ofstream out(*path, std::ios::binary | std::ios::trunc);
  if (!out || !(out << **data) || !out.flush()) return c.responder->reject("cannot write " + *path);
  c.responder->resolve("null");
}

// The other granted file-access commands: no scope of theirs allows a path, so they refuse it;
// none is carried out.
void fs_unsupported(FacilityHost&, FacilityCall& c) {
  if (scoped_path(c)) c.responder->reject("Command " + c.key + " not found");
}

// ---- app ----------------------------------------------------------------------------------

void app_name(FacilityHost& host, FacilityCall& c) {
  c.responder->resolve(json::quote(host.identity().product_name));
}
void app_version(FacilityHost& host, FacilityCall& c) {
  c.responder->resolve(json::quote(host.identity().version));
}
void app_identifier(FacilityHost& host, FacilityCall& c) {
  c.responder->resolve(json::quote(host.identity().identifier));
}

constexpr FacilityRow kRows[] = {
    {"plugin:event|emit", std::nullopt, event_emit},
    {"plugin:event|emit_to", std::nullopt, event_emit_to},
    {"plugin:event|listen", std::nullopt, event_listen},
    {"plugin:event|unlisten", std::nullopt, event_unlisten},
    {"plugin:app|name", std::nullopt, app_name},
    {"plugin:app|version", std::nullopt, app_version},
    {"plugin:app|identifier", std::nullopt, app_identifier},
    {"plugin:dialog|open", Facility::Dialogs, dialog_open, WithoutDisplay::refused},
    {"plugin:dialog|save", Facility::Dialogs, dialog_save, WithoutDisplay::refused},
    {"plugin:dialog|message", Facility::Dialogs, dialog_message, WithoutDisplay::refused},
    {"plugin:autostart|enable", Facility::Autostart, autostart_enable},
    {"plugin:autostart|disable", Facility::Autostart, autostart_disable},
    {"plugin:autostart|is_enabled", Facility::Autostart, autostart_is_enabled},
    {"plugin:opener|open_url", Facility::Opener, opener_open_url},
    {"plugin:opener|reveal_item_in_dir", Facility::Opener, opener_reveal},
    {"plugin:shell|execute", Facility::ProcessShell, shell_execute},
    {"plugin:fs|read_text_file", Facility::FileAccess, fs_read_text_file},
    {"plugin:fs|write_text_file", Facility::FileAccess, fs_write_text_file},
    {"plugin:fs|exists", Facility::FileAccess, fs_unsupported},
    {"plugin:fs|mkdir", Facility::FileAccess, fs_unsupported},
    {"plugin:fs|read_dir", Facility::FileAccess, fs_unsupported},
    {"plugin:fs|read_file", Facility::FileAccess, fs_unsupported},
    {"plugin:fs|read_text_file_lines", Facility::FileAccess, fs_unsupported},
    {"plugin:fs|read_text_file_lines_next", Facility::FileAccess, fs_unsupported},
};

const std::map<std::string_view, const FacilityRow*>& routes() {
  static const auto table = [] {
    std::map<std::string_view, const FacilityRow*> t;
    for (auto rows : {window_facility_rows(), other_facility_rows()})
      for (const FacilityRow& r : rows) t.emplace(r.key, &r);
    return t;
  }();
  return table;
}

}  // namespace

std::span<const FacilityRow> other_facility_rows() { return kRows; }

void route_facility(FacilityHost& host, FacilityCall call) {
  const auto& t = routes();
  auto it = t.find(call.key);
  if (it == t.end() || (it->second->needs && !host.has_facility(*it->second->needs))) {
    call.responder->reject("Command " + call.key + " not found");
    return;
  }
  if (it->second->without_display == WithoutDisplay::refused && host.display_gone()) {
    call.responder->reject(kDisplayGone);
    return;
  }
  it->second->run(host, call);
}

}  // namespace mirvane::shell
