#include "app/contract/contract.h"

#include <string>
#include <system_error>

#include "app/command_table.h"
#include "app/startup.h"
#include "commands/storage/storage.h"
#include "common/events.h"
#include "fsutil/fsutil.h"
#include "json/write.h"
#include "manifest/context.h"
#include "manifest/permissions.h"
#include "records/app_config.h"
#include "records/descriptions.h"
#include "shell/facility_host.h"

namespace mirvane::app::contract {
namespace {

using json::Value;

std::string_view mode_name(Mode m) {
  switch (m) {
    case Mode::main: return "main";
    case Mode::task: return "task";
    case Mode::main_worker: return "main_worker";
    case Mode::serial: return "serial";
  }
  return "";
}

std::string_view facility_name(shell::Facility f) {
  switch (f) {
    case shell::Facility::Opener: return "opener";
    case shell::Facility::ProcessShell: return "processShell";
    case shell::Facility::Dialogs: return "dialogs";
    case shell::Facility::FileAccess: return "fileAccess";
    case shell::Facility::Autostart: return "autostart";
  }
  return "";
}

Value identity() {
  const manifest::Manifest m = manifest::application_manifest();
  Value out = Value::object();
  out.set("productName", m.identity.product_name);
  out.set("version", m.identity.version);
  out.set("identifier", m.identity.identifier);
  return out;
}

Value declared_windows() {
  Value out = Value::array();
  for (const auto& w : manifest::application_manifest().windows) out.push_back(w.label);
  return out;
}

Value command_rows() {
  Value out = Value::array();
  for (const CommandRow& row : command_table()) {
    Value args = Value::array();
    for (std::size_t i = 0; i < row.arg_count; ++i) {
      Value arg = Value::object();
      arg.set("key", row.keys[i]);
      arg.set("kind", row.kinds[i].name);
      arg.set("from", row.kinds[i].from_page ? "page" : "shell");
      args.push_back(std::move(arg));
    }
    Value command = Value::object();
    command.set("name", row.name);
    command.set("mode", mode_name(row.mode));
    command.set("args", std::move(args));
    out.push_back(std::move(command));
  }
  return out;
}

Value facility_rows() {
  Value registered = Value::array();
  for (shell::Facility f : kFacilities) registered.push_back(facility_name(f));
  Value rows = Value::array();
  for (auto table : {shell::window_facility_rows(), shell::other_facility_rows()}) {
    for (const shell::FacilityRow& r : table) {
      Value row = Value::object();
      row.set("key", r.key);
      row.set("needs", r.needs ? Value(facility_name(*r.needs)) : Value());
      rows.push_back(std::move(row));
    }
  }
  Value out = Value::object();
  out.set("registered", std::move(registered));
  out.set("rows", std::move(rows));
  return out;
}

Value permission_grants() {
  Value keys = Value::array();
  for (const manifest::CommandGrants& entry : manifest::permission_set().table()) {
    Value grants = Value::array();
    for (const manifest::Grant& g : entry.grants) {
      Value patterns = Value::array();
      for (std::string_view p : g.windows) patterns.push_back(p);
      Value grant = Value::object();
      grant.set("windows", std::move(patterns));
      grant.set("context", g.context == manifest::PageContext::Local ? "local" : "remote");
      grant.set("scope", g.scope);
      grants.push_back(std::move(grant));
    }
    Value key = Value::object();
    key.set("key", entry.key);
    key.set("grants", std::move(grants));
    keys.push_back(std::move(key));
  }
  Value out = Value::object();
  out.set("refusal", manifest::acl_refusal("<key>"));
  out.set("commands", std::move(keys));
  return out;
}

Value record_fields() {
  Value out = Value::array();
  for (const records::RecordDescription& d : records::record_descriptions()) {
    Value fields = Value::array();
    for (const records::FieldDescription& f : d.fields) {
      Value field = Value::object();
      field.set("key", f.key);
      field.set("alias", f.alias.empty() ? Value() : Value(f.alias));
      field.set("required", f.required);
      field.set("written", f.written);
      if (f.when_absent) field.set("whenAbsent", *f.when_absent);
      fields.push_back(std::move(field));
    }
    Value record = Value::object();
    record.set("name", d.name);
    record.set("fields", std::move(fields));
    out.push_back(std::move(record));
  }
  return out;
}

Value event_rows() {
  Value out = Value::array();
  for (const events::EventRow& e : events::kEventTable) {
    Value event = Value::object();
    event.set("name", e.name);
    event.set("from", e.from == events::Sender::back_end ? "back end" : "shell");
    event.set("to", e.to == events::Audience::every_window ? "every window" : "one window");
    out.push_back(std::move(event));
  }
  return out;
}

}  // namespace

Value contract_document() {
  Value doc = Value::object();
  doc.set("identity", identity());
  doc.set("settingsFile", records::kSettingsFile);
  doc.set("settingsChanged", commands::storage::kSettingsChanged);
  doc.set("palettesChanged", commands::storage::kPalettesChanged);
  doc.set("notesChanged", commands::storage::kNotesChanged);
  doc.set("windows", declared_windows());
  doc.set("commands", command_rows());
  doc.set("facilities", facility_rows());
  doc.set("permissions", permission_grants());
  doc.set("records", record_fields());
  doc.set("events", event_rows());
  return doc;
}

Result<void> write_contract(const std::filesystem::path& path) {
  auto fail = [&](const std::string& cause) {
    return make_error("cannot write " + path.string() + ": " + cause);
  };
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return fail(fsutil::os_error_text(ec));
  if (auto w = fsutil::write_file_atomic(path, json::write_indented(contract_document()));
      !w) {
    return fail(w.error());
  }
  return {};
}

}  // namespace mirvane::app::contract
