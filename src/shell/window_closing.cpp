#include "shell/window_closing.h"

#include <cstdio>
#include <memory>
#include <string>

#include "common/events.h"
#include "json/write.h"

namespace mirvane::shell {

namespace {

// The page's side: the bridge defines the function (bridge_script.cpp); a page that has none
// (still loading, or not ours) has nothing to write.
constexpr const char* kAskPage = R"JS(
const closing = window.__mirvaneClosing;
if (typeof closing === "function") await closing(reason);
return null;
)JS";

// One question to one page: answered once, by the page or by the bound, whichever comes first.
struct PageAsk {
  std::string label;
  std::function<void(bool)> then;
  GCancellable* cancel = g_cancellable_new();
  guint bound = 0;
  bool done = false;

  PageAsk(const PageAsk&) = delete;
  PageAsk& operator=(const PageAsk&) = delete;
  PageAsk(std::string l, std::function<void(bool)> t) : label(std::move(l)), then(std::move(t)) {}
  ~PageAsk() { g_object_unref(cancel); }

  void finish(bool answered) {
    if (done) return;
    done = true;
    if (bound != 0) g_source_remove(bound);
    bound = 0;
    if (!answered) g_cancellable_cancel(cancel);
    auto next = std::move(then);
    next(answered);
  }
};

using AskPtr = std::shared_ptr<PageAsk>;

void on_page_answer(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<AskPtr> ask(static_cast<AskPtr*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(source), result, &error);
  if (value) g_object_unref(value);
  const bool answered = error == nullptr;
  if (error) g_error_free(error);
  (*ask)->finish(answered);
}

gboolean on_bound(gpointer data) {
  PageAsk& ask = **static_cast<AskPtr*>(data);
  ask.bound = 0;  // this source ends with the return below
  std::fprintf(stderr, "window %s: its page did not answer within %u ms; not waiting any longer\n",
               ask.label.c_str(), kCloseAnswerMs);
  ask.finish(false);
  return G_SOURCE_REMOVE;
}

// Destroys the window `label` once its close ends, if it is still the one that was asked (a
// window of the same label made meanwhile is a new one).
std::function<void()> destroyer(FacilityHost& host, WebWindow* w) {
  return [&host, label = w->label, serial = w->serial] {
    WebWindow* still = host.find(label);
    if (still && still->serial == serial) gtk_widget_destroy(GTK_WIDGET(still->window));
  };
}

}  // namespace

const char* close_reason_text(CloseReason reason) {
  switch (reason) {
    case CloseReason::asked: return "close";
    case CloseReason::outside: return "outside";
    case CloseReason::quit: break;
  }
  return "quit";
}

void ask_page_before_close(WebWindow* w, CloseReason reason,
                           std::function<void(bool answered)> then) {
  if (!w->view) {
    then(false);
    return;
  }
  auto ask = std::make_shared<PageAsk>(w->label, std::move(then));
  ask->bound = g_timeout_add_full(G_PRIORITY_DEFAULT, kCloseAnswerMs, &on_bound, new AskPtr(ask),
                                  [](gpointer p) { delete static_cast<AskPtr*>(p); });
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "reason", g_variant_new_string(close_reason_text(reason)));
  webkit_web_view_call_async_javascript_function(w->view, kAskPage, -1,
                                                 g_variant_builder_end(&args), nullptr, nullptr,
                                                 ask->cancel, &on_page_answer, new AskPtr(ask));
}

void close_window(FacilityHost& host, WebWindow* w) {
  if (w->closing) return;
  w->closing = true;
  host.hide(w);  // off the screen now; the page writes meanwhile
  ask_page_before_close(w, CloseReason::asked,
                        [destroy = destroyer(host, w)](bool) { destroy(); });
}

void close_from_outside(FacilityHost& host, WebWindow* w) {
  if (w->closing) return;
  if (w->label == kProgramWindow) return host.quit_program(w);
  w->closing = true;
  ask_page_before_close(w, CloseReason::outside,
                        [&host, label = w->label, destroy = destroyer(host, w)](bool answered) {
                          destroy();
                          if (answered) return;
                          host.emit_now(std::string_view(kProgramWindow),
                                        events::kWindowCloseUnanswered,
                                        reply_text([&](json::Writer& j) {
                                          j.begin_object();
                                          j.key("label");
                                          j.string(label);
                                          j.end_object();
                                        }));
                        });
}

void quit_when_written(FacilityHost& host, std::function<void()> end, WebWindow* outside) {
  struct Waiting {
    std::size_t pages = 0;
    std::function<void()> end;
  };
  auto waiting = std::make_shared<Waiting>();
  waiting->end = std::move(end);
  std::vector<WebWindow*> windows;
  for (const auto& label : host.labels())
    if (WebWindow* w = host.find(label)) windows.push_back(w);
  waiting->pages = windows.size();
  if (windows.empty()) {
    waiting->end();
    return;
  }
  for (WebWindow* w : windows) {
    w->closing = true;
    if (w != outside) host.hide(w);
  }
  for (WebWindow* w : windows) {
    ask_page_before_close(w, w == outside ? CloseReason::outside : CloseReason::quit,
                          [waiting](bool) {
                            if (--waiting->pages == 0) waiting->end();
                          });
  }
}

}  // namespace mirvane::shell
