// The invoke bridge's hand-over to the application's command handler.
//
// The shell checks the per-run key and the page's origin, routes "plugin:..." calls to its own
// facilities (checked against the permission set) and hands every other call to the installed
// InvokeHandler on the main thread, one call at a time.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/app.h"

namespace mirvane::shell {

// Settles one call. Exactly one of resolve/reject takes effect; later calls are ignored.
// Safe from any thread (the reply is delivered on the main thread). A reply for a window that
// closed meanwhile is dropped quietly.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(std::string json_text) = 0;  // the JSON text of the value
  virtual void reject(std::string error_text) = 0;  // delivered to the page as a JSON string
};

struct InvokeCall {
  std::string command;
  // The arguments as JSON text; nullopt when the call carried a raw bytes payload (only the
  // command runner makes such calls: no command takes bytes, and the bridge has no form for
  // them, see envelope.h).
  std::optional<std::string> args_json;
  std::string window_label;        // label of the calling webview's window
  bool from_webview_window = true; // false when the calling window carries no webview of its own label
  AppPtr app;
  std::shared_ptr<Responder> responder;
};

// Returns true when it handled (or will answer) the call; false leaves it to the shell, which
// rejects it with "Command " + name + " not found".
using InvokeHandler = std::function<bool(InvokeCall&& call)>;

}  // namespace mirvane::shell
