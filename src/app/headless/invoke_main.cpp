// mirvane-invoke: runs the real dispatcher and command bodies against the headless stand-in of
// the shell. A test tool, never installed with the program.
//
// Standard input: one request per line, {"cmd": NAME, "args": ARGS, "label": LABEL}; "label" is
// the calling window (default "main"); "args" defaults to {}; "bytes": true sends a raw bytes
// payload instead of JSON. Standard output: for each request, in order, the events the command
// emitted, {"event": NAME, "to": LABEL or null, "payload": VALUE}, then one reply line,
// {"ok": VALUE} or {"err": TEXT}. exit_app ends the runner with code 0 and prints nothing.
//
// Options (test set-up):
//   --window LABEL          a further open window ("main" is always open)
//   --open-log FILE         append "url <text>" / "path <text>" for each thing the opener opens
//   --opener-fails TEXT     the opener fails with TEXT
//   --moves-fail            every window move fails as a trapped X error
//   --save-dialog PATH      the next save dialog answers PATH ("-" cancels); repeatable
//   --open-dialog P1:P2     the next open dialog answers these paths ("-" cancels); repeatable
//   --fail-rename ERRNO     atomic file replacement fails with ERRNO just before its rename
//   --crash-before-rename   the process is killed just before an atomic rename (SIGKILL)
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/headless/headless_app.h"
#include "app/headless/recording_responder.h"
#include "app/invoke_handler.h"
#include "commands/fsutil/fsutil.h"
#include "json/parse.h"
#include "json/write.h"

namespace {

using namespace mirvane;
using app::headless::HeadlessApp;

int g_fail_rename_errno = 0;

int fail_rename(const std::filesystem::path&, const std::filesystem::path&) { return g_fail_rename_errno; }
int crash_before_rename(const std::filesystem::path&, const std::filesystem::path&) {
  std::fflush(nullptr);
  std::raise(SIGKILL);
  return 0;
}

std::string json_quoted(std::string_view s) {
  std::string out;
  json::append_string(out, s);
  return out;
}

void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void print_events(HeadlessApp& app) {
  for (const auto& e : app.take_events()) {
    print_line("{\"event\":" + json_quoted(e.name) + ",\"to\":" + (e.to ? json_quoted(*e.to) : "null") +
               ",\"payload\":" + e.payload_json + "}");
  }
}

void flush_opened(HeadlessApp& app, const char* log) {
  auto opened = app.take_opened();
  if (!log || opened.empty()) return;
  if (FILE* f = std::fopen(log, "a")) {
    for (const auto& o : opened) {
      std::string line = (o.kind == app::headless::Opened::Url ? "url " : "path ") + o.target + "\n";
      std::fwrite(line.data(), 1, line.size(), f);
    }
    std::fclose(f);
  }
}

int usage(const char* what) {
  std::fprintf(stderr, "mirvane-invoke: %s\n", what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  auto app = std::make_shared<HeadlessApp>(app::headless::folders_from_environment());
  app->add_window("main");
  const char* open_log = nullptr;

  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--window") {
      const char* v = next();
      if (!v) return usage("--window needs a label");
      app->add_window(v);
    } else if (a == "--open-log") {
      open_log = next();
      if (!open_log) return usage("--open-log needs a file");
    } else if (a == "--opener-fails") {
      const char* v = next();
      if (!v) return usage("--opener-fails needs a text");
      app->set_opener_failure(std::string(v));
    } else if (a == "--moves-fail") {
      app->set_moves_fail(true);
    } else if (a == "--save-dialog") {
      const char* v = next();
      if (!v) return usage("--save-dialog needs a path or -");
      if (std::strcmp(v, "-") == 0) app->script_save_dialog(std::nullopt);
      else app->script_save_dialog(std::filesystem::path(v));
    } else if (a == "--open-dialog") {
      const char* v = next();
      if (!v) return usage("--open-dialog needs paths or -");
      if (std::strcmp(v, "-") == 0) {
        app->script_open_dialog(std::nullopt);
      } else {
        std::vector<std::filesystem::path> paths;
        std::string_view rest = v;
        while (!rest.empty()) {
          auto c = rest.find(':');
          paths.emplace_back(std::string(rest.substr(0, c)));
          rest = c == std::string_view::npos ? std::string_view() : rest.substr(c + 1);
        }
        app->script_open_dialog(std::move(paths));
      }
    } else if (a == "--fail-rename") {
      const char* v = next();
      if (!v) return usage("--fail-rename needs an errno");
      g_fail_rename_errno = std::atoi(v);
      fsutil::set_before_rename_hook_for_tests(&fail_rename);
    } else if (a == "--crash-before-rename") {
      fsutil::set_before_rename_hook_for_tests(&crash_before_rename);
    } else {
      return usage(("unknown option " + std::string(a)).c_str());
    }
  }

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto request = json::parse(line);
    if (!request || !request->is_object()) {
      print_line("{\"err\":" + json_quoted("mirvane-invoke: bad request: " +
                                      (request ? std::string("not an object") : request.error())) + "}");
      continue;
    }
    const json::Value* cmd = request->find("cmd");
    const json::Value* args = request->find("args");
    const json::Value* label = request->find("label");
    const json::Value* bytes = request->find("bytes");
    if (!cmd || !cmd->is_string() || (label && !label->is_string())) {
      print_line("{\"err\":" + json_quoted("mirvane-invoke: bad request: needs \"cmd\" (and a text \"label\")") + "}");
      continue;
    }

    auto responder = std::make_shared<app::headless::RecordingResponder>();
    shell::InvokeCall call;
    call.command = cmd->as_string();
    if (!(bytes && bytes->is_bool() && bytes->as_bool()))
      call.args_json = args ? json::write_compact(*args) : std::string("{}");
    call.window_label = label ? label->as_string() : std::string("main");
    call.from_webview_window = app->has_window(call.window_label);
    call.app = app;
    call.responder = responder;
    const std::string name = call.command;

    if (!app::app_invoke_handler(std::move(call))) {
      print_line("{\"err\":" + json_quoted("Command " + name + " not found") + "}");
      continue;
    }
    // Keep the main loop turning while a task works, as the shell would.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::optional<app::headless::Answer> answer;
    for (;;) {
      app->pump_main();
      answer = responder->wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
      if (answer || std::chrono::steady_clock::now() > deadline) break;
    }
    app->pump_main();
    flush_opened(*app, open_log);
    print_events(*app);
    if (!answer) print_line("{\"err\":" + json_quoted("mirvane-invoke: no answer for " + name) + "}");
    else if (answer->ok) print_line("{\"ok\":" + answer->text + "}");
    else print_line("{\"err\":" + json_quoted(answer->text) + "}");
  }
  return 0;
}
