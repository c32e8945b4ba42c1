// The invoke bridge's native side: reads each message's envelope (envelope.h), checks it (key,
// origin), answers through the message's reply, and hands the call to a facility or to the
// application's handler.
#include <cstdio>

#include "json/parse.h"
#include "json/value_read.h"
#include "shell/bridge_script.h"
#include "shell/envelope.h"
#include "shell/gtk_shell.h"

namespace mirvane::shell {

// Answers one bridge call with bridge_reply's text (bridge_script.h) as the reply's error message.
//
// The reply carries no engine value, on purpose. WebKitGTK reads every script message in one JS
// context of its own, shared by all of them, which it drops after some ten idle seconds and makes
// anew, in a new VM, for the next message or reply. A value made in the message's context and
// sent after that (any call answered late: a box, a chooser, a preview, a remote call) was
// serialized under the new VM, whose atom table then kept the old VM's string; dropping the old
// context freed it, and the new VM's end read freed memory and took the program down. A C string
// belongs to no VM, so nothing of the engine's is kept between the call and its answer.
class BridgeResponder : public Responder, public std::enable_shared_from_this<BridgeResponder> {
 public:
  BridgeResponder(std::weak_ptr<GtkShell> shell, std::string label, std::uint64_t serial,
                  WebKitScriptMessageReply* reply)
      : shell_(std::move(shell)),
        label_(std::move(label)),
        serial_(serial),
        reply_(webkit_script_message_reply_ref(reply)) {}

  ~BridgeResponder() override {
    // Releasing an unanswered reply tells the page the call failed rather than leaving it
    // hanging; WebKit objects are only touched on the main thread.
    WebKitScriptMessageReply* reply = reply_;
    if (!reply) return;
    auto release = [reply] { webkit_script_message_reply_unref(reply); };
    auto shell = shell_.lock();
    if (shell && !shell->on_main_thread()) shell->queue_.post(release);
    else release();
  }

  void resolve(std::string json_text) override { settle(Settled::Resolved, json_text); }
  void reject(std::string error_text) override { settle(Settled::Rejected, error_text); }

 private:
  void settle(Settled how, std::string_view text) {
    if (done_.exchange(true)) return;
    auto shell = shell_.lock();
    if (!shell) return;
    std::string reply = bridge_reply(how, text);
    if (shell->on_main_thread()) {
      answer(*shell, reply);
    } else {
      shell->queue_.post([self = shared_from_this(), shell, reply = std::move(reply)] {
        self->answer(*shell, reply);
      });
    }
  }

  void answer(GtkShell& shell, const std::string& reply) {
    // A window that closed (or was replaced under the same label) gets nothing.
    if (shell.find(label_, serial_)) {
      webkit_script_message_reply_return_error_message(reply_, reply.c_str());
    }
    webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
  }

  std::weak_ptr<GtkShell> shell_;
  std::string label_;
  std::uint64_t serial_;
  WebKitScriptMessageReply* reply_;
  std::atomic<bool> done_{false};
};

namespace {

void refuse(WebKitScriptMessageReply* reply, const char* text) {
  webkit_script_message_reply_return_error_message(reply, text);
}

}  // namespace

gboolean GtkShell::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                     WebKitScriptMessageReply* reply, gpointer data) {
  auto* w = static_cast<WebWindow*>(data);
  GtkShell* self = w->shell;
  auto env = read_envelope(value);
  if (!env) {
    refuse(reply, env.error().c_str());
    return TRUE;
  }
  if (!envelope_key_matches(*env, self->key_)) {
    refuse(reply, "invalid invoke key");
    return TRUE;
  }
  // The key only reaches app-origin top frames, but a page that navigated elsewhere keeps its
  // window: the page in the view must still be ours.
  if (!is_app_origin(webkit_web_view_get_uri(w->view))) {
    refuse(reply, "invoke from a foreign origin");
    return TRUE;
  }
  if (!env->cmd || env->cmd->empty()) {
    refuse(reply, "invalid invoke command");
    return TRUE;
  }
  std::string command = std::move(*env->cmd);
  auto responder =
      std::make_shared<BridgeResponder>(self->weak_from_this(), w->label, w->serial, reply);

  if (command.rfind("plugin:", 0) == 0) {
    auto allowed = self->context_.permissions->check(command, w->label,
                                                     manifest::PageContext::Local);
    if (!allowed) {
      responder->reject(allowed.error());
      return TRUE;
    }
    std::string text = env->args ? std::move(*env->args) : std::string("null");
    auto args = json::parse(text);
    if (!args) {
      responder->reject(json::invalid_args(command, args.error()));
      return TRUE;
    }
    route_facility(*self, FacilityCall{w, command, std::move(args).value(), std::move(text),
                                       responder, std::move(allowed->scopes)});
    return TRUE;
  }

  InvokeCall call;
  call.command = command;
  call.args_json = env->args ? std::move(*env->args) : std::string("null");
  call.window_label = w->label;
  call.from_webview_window = true;
  call.app = self->shared_from_this();
  call.responder = responder;
  bool handled = self->handler_ && self->handler_(std::move(call));
  if (!handled) responder->reject("Command " + command + " not found");
  return TRUE;
}

}  // namespace mirvane::shell
