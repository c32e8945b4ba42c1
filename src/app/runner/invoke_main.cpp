// mirvane-invoke: runs the real dispatcher and command bodies against the shell's test double
// (shell/testing/fake_app.h), with a main loop this program turns. A test tool, never installed
// with the program. With a display present the bodies drive the real desktop executors.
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
#include <deque>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/invoke_handler.h"
#include "fsutil/fsutil.h"
#include "json/parse.h"
#include "json/write.h"
#include "shell/testing/fake_app.h"
#include "shell/testing/recording_responder.h"

namespace {

using namespace mirvane;
using shell::testing::FakeApp;

int g_fail_rename_errno = 0;

int fail_rename(const std::filesystem::path&, const std::filesystem::path&) { return g_fail_rename_errno; }
int crash_before_rename(const std::filesystem::path&, const std::filesystem::path&) {
  std::fflush(nullptr);
  std::raise(SIGKILL);
  return 0;
}

void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void print_events(FakeApp& app) {
  for (const auto& e : app.take_events()) {
    print_line("{\"event\":" + json::quote(e.event) +
               ",\"to\":" + (e.label.empty() ? "null" : json::quote(e.label)) +
               ",\"payload\":" + e.payload + "}");
  }
}

void flush_opened(FakeApp& app, const char* log) {
  auto opened = app.take_opened();
  if (!log || opened.empty()) return;
  if (FILE* f = std::fopen(log, "a")) {
    for (const auto& o : opened) {
      std::string line = (o.kind == shell::testing::Opened::Url ? "url " : "path ") + o.target + "\n";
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
  auto app = std::make_shared<FakeApp>(FakeApp::MainLoop::pumped);
  app->set_folders_from_environment();
  app->keep_journal(false);
  app->add_window("main");
  const char* open_log = nullptr;
  // Dialogs answer what the options scripted, in order; with nothing left they cancel.
  std::deque<std::optional<std::vector<std::filesystem::path>>> open_answers;
  std::deque<std::optional<std::filesystem::path>> save_answers;
  app->on_open_dialog([&open_answers](const shell::DialogOptions&) {
    if (open_answers.empty()) return std::optional<std::vector<std::filesystem::path>>();
    auto a = std::move(open_answers.front());
    open_answers.pop_front();
    return a;
  });
  app->on_save_dialog([&save_answers](const shell::DialogOptions&) {
    if (save_answers.empty()) return std::optional<std::filesystem::path>();
    auto a = std::move(save_answers.front());
    save_answers.pop_front();
    return a;
  });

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
      if (std::strcmp(v, "-") == 0) save_answers.emplace_back(std::nullopt);
      else save_answers.emplace_back(std::filesystem::path(v));
    } else if (a == "--open-dialog") {
      const char* v = next();
      if (!v) return usage("--open-dialog needs paths or -");
      if (std::strcmp(v, "-") == 0) {
        open_answers.emplace_back(std::nullopt);
      } else {
        std::vector<std::filesystem::path> paths;
        std::string_view rest = v;
        while (!rest.empty()) {
          auto c = rest.find(':');
          paths.emplace_back(std::string(rest.substr(0, c)));
          rest = c == std::string_view::npos ? std::string_view() : rest.substr(c + 1);
        }
        open_answers.emplace_back(std::move(paths));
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
      print_line("{\"err\":" + json::quote("mirvane-invoke: bad request: " +
                                      (request ? std::string("not an object") : request.error())) + "}");
      continue;
    }
    const json::Value* cmd = request->find("cmd");
    const json::Value* args = request->find("args");
    const json::Value* label = request->find("label");
    const json::Value* bytes = request->find("bytes");
    if (!cmd || !cmd->is_string() || (label && !label->is_string())) {
      print_line("{\"err\":" + json::quote("mirvane-invoke: bad request: needs \"cmd\" (and a text \"label\")") + "}");
      continue;
    }

    auto responder = std::make_shared<shell::testing::RecordingResponder>();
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
      print_line("{\"err\":" + json::quote("Command " + name + " not found") + "}");
      continue;
    }
    // Keep the main loop turning while a task works, as the shell would.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::optional<shell::testing::Answer> answer;
    for (;;) {
      app->pump_main();
      answer = responder->wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
      if (answer || std::chrono::steady_clock::now() > deadline) break;
    }
    app->pump_main();
    flush_opened(*app, open_log);
    print_events(*app);
    if (!answer) print_line("{\"err\":" + json::quote("mirvane-invoke: no answer for " + name) + "}");
    else if (answer->ok) print_line("{\"ok\":" + answer->text + "}");
    else print_line("{\"err\":" + json::quote(answer->text) + "}");
  }
  return 0;
}
