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

// One question to one page: asked once its window's keys have reached it (or their wait ended),
// answered once, by the page or by the bound, whichever comes first.
struct PageAsk {
  std::string label;
  CloseReason reason;
  std::function<void(bool)> then;
  std::function<void()> before;  // runs right before the question
  WebKitWebView* view;  // held until the question is over, whatever becomes of the window
  GCancellable* cancel = g_cancellable_new();
  guint bound = 0;       // the answer's bound, from the question on
  guint keys_cap = 0;    // the keys' longest wait
  guint keys_watch = 0;  // the page's pulse while its keys come
  gint64 ping_sent = 0;  // g_get_monotonic_time() of the ping on its way; 0: none
  bool asked = false;
  bool done = false;

  PageAsk(const PageAsk&) = delete;
  PageAsk& operator=(const PageAsk&) = delete;
  PageAsk(std::string l, CloseReason r, std::function<void(bool)> t, std::function<void()> b,
          WebKitWebView* v)
      : label(std::move(l)),
        reason(r),
        then(std::move(t)),
        before(std::move(b)),
        view(WEBKIT_WEB_VIEW(g_object_ref(v))) {}
  ~PageAsk() {
    g_object_unref(cancel);
    g_object_unref(view);
  }

  void stop_keys_wait() {
    if (keys_cap != 0) g_source_remove(keys_cap);
    if (keys_watch != 0) g_source_remove(keys_watch);
    keys_cap = keys_watch = 0;
  }

  void finish(bool answered) {
    if (done) return;
    done = true;
    if (bound != 0) g_source_remove(bound);
    bound = 0;
    stop_keys_wait();
    if (!answered) g_cancellable_cancel(cancel);
    auto next = std::move(then);
    next(answered);
  }
};

using AskPtr = std::shared_ptr<PageAsk>;

// A timeout that holds the ask while it runs.
guint hold_timeout(unsigned ms, GSourceFunc fn, const AskPtr& ask) {
  return g_timeout_add_full(G_PRIORITY_DEFAULT, ms, fn, new AskPtr(ask),
                            [](gpointer p) { delete static_cast<AskPtr*>(p); });
}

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

void ask_now(const AskPtr& ask) {
  if (ask->done || ask->asked) return;
  ask->asked = true;
  ask->stop_keys_wait();
  if (auto before = std::move(ask->before)) before();
  ask->bound = hold_timeout(kCloseAnswerMs, &on_bound, ask);
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "reason",
                        g_variant_new_string(close_reason_text(ask->reason)));
  webkit_web_view_call_async_javascript_function(ask->view, kAskPage, -1,
                                                 g_variant_builder_end(&args), nullptr, nullptr,
                                                 ask->cancel, &on_page_answer, new AskPtr(ask));
}

gboolean on_keys_cap(gpointer data) {
  const AskPtr& ask = *static_cast<AskPtr*>(data);
  ask->keys_cap = 0;  // this source ends with the return below
  std::fprintf(stderr,
               "window %s: its keys did not reach its page within %u ms; asking it all the same\n",
               ask->label.c_str(), kKeysReachPageMs);
  ask_now(ask);
  return G_SOURCE_REMOVE;
}

void on_ping(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::weak_ptr<PageAsk>> weak(static_cast<std::weak_ptr<PageAsk>*>(data));
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  if (value) g_object_unref(value);
  if (AskPtr ask = weak->lock()) ask->ping_sent = 0;
}

// While the keys come, the page is asked for nothing (a script that overtakes them, answered
// between two keys): a page that answers is taking its keys, however slowly a loaded machine lets
// it; one that has not answered for kPageStuckMs is asked at once, and its bound runs.
gboolean on_keys_watch(gpointer data) {
  const AskPtr& ask = *static_cast<AskPtr*>(data);
  const gint64 now = g_get_monotonic_time();
  if (ask->ping_sent != 0 && now - ask->ping_sent > gint64{kPageStuckMs} * 1000) {
    ask->keys_watch = 0;  // this source ends with the return below
    std::fprintf(stderr, "window %s: its page took no key for %u ms; asking it all the same\n",
                 ask->label.c_str(), kPageStuckMs);
    ask_now(ask);
    return G_SOURCE_REMOVE;
  }
  if (ask->ping_sent == 0) {
    ask->ping_sent = now;
    webkit_web_view_evaluate_javascript(ask->view, "0", 1, nullptr, nullptr, ask->cancel, &on_ping,
                                        new std::weak_ptr<PageAsk>(ask));
  }
  return G_SOURCE_CONTINUE;
}

// The marker: no key symbol and no key code, which no keyboard makes (X key codes start at 8).
bool is_marker(const GdkEventKey* ev) {
  return ev->send_event && ev->keyval == GDK_KEY_VoidSymbol && ev->hardware_keycode == 0;
}

// Hands the view a marker behind the keys it has: true when it went. Only to a window on the
// screen: GTK drops a key press for a window that is not (gtk_widget_event), and a window hidden
// while its keys are on their way loses them, so a closing window leaves the screen only once its
// keys are in (PageAsk::before).
bool send_marker(WebWindow* w) {
  GtkWidget* view = GTK_WIDGET(w->view);
  GdkWindow* gw = gtk_widget_get_window(view);
  if (!gw || !gtk_widget_get_realized(view) || !gdk_window_is_viewable(gw)) return false;
  GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
  ev->key.window = GDK_WINDOW(g_object_ref(gw));
  ev->key.send_event = TRUE;
  ev->key.time = GDK_CURRENT_TIME;
  ev->key.keyval = GDK_KEY_VoidSymbol;
  ev->key.string = g_strdup("");
  if (GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gw)))
    if (GdkDevice* keyboard = gdk_seat_get_keyboard(seat)) gdk_event_set_device(ev, keyboard);
  gtk_widget_event(view, ev);
  gdk_event_free(ev);
  return true;
}

// Every key that reaches the view on its way to the page.
gboolean on_view_key(GtkWidget*, GdkEventKey* ev, gpointer data) {
  if (!is_marker(ev)) static_cast<WebWindow*>(data)->keys.since_drain = true;
  return FALSE;
}

// The engine passes a key press on to the widgets around the view only once its page has taken
// it and not used it: the marker is back.
gboolean on_view_key_passed_on(GtkWidget*, GdkEventKey* ev, gpointer data) {
  if (!is_marker(ev)) return FALSE;
  auto* w = static_cast<WebWindow*>(data);
  if (!w->keys.waiting.empty()) {
    auto step = std::move(w->keys.waiting.front());
    w->keys.waiting.pop_front();
    step();
  }
  return TRUE;
}

// Asks once the window's keys have reached the page (see on_keys_watch), kKeysReachPageMs at
// most.
void ask_after_keys(WebWindow* w, const AskPtr& ask) {
  if (!w->keys.since_drain || !send_marker(w)) return ask_now(ask);
  w->keys.since_drain = false;
  w->keys.waiting.push_back([weak = std::weak_ptr<PageAsk>(ask)] {
    if (AskPtr a = weak.lock()) ask_now(a);
  });
  ask->keys_cap = hold_timeout(kKeysReachPageMs, &on_keys_cap, ask);
  ask->keys_watch = hold_timeout(kKeysWatchMs, &on_keys_watch, ask);
}

// Destroys the window `label` once its close ends, if it is still the one that was asked (a
// window of the same label made meanwhile is a new one).
std::function<void()> destroyer(FacilityHost& host, WebWindow* w) {
  return [&host, label = w->label, serial = w->serial] {
    WebWindow* still = host.find(label);
    if (still && still->serial == serial) gtk_widget_destroy(GTK_WIDGET(still->window));
  };
}

// Takes the window `label` off the screen, if it is still the one that was asked.
std::function<void()> hider(FacilityHost& host, WebWindow* w) {
  return [&host, label = w->label, serial = w->serial] {
    WebWindow* still = host.find(label);
    if (still && still->serial == serial) host.hide(still);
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

void watch_page_keys(WebWindow* w) {
  w->keys = KeyDrain{};
  g_signal_connect(w->view, "key-press-event", G_CALLBACK(&on_view_key), w);
  g_signal_connect(w->view, "key-release-event", G_CALLBACK(&on_view_key), w);
  // After the engine's own handler, which ends the emission for every key it sends to the page.
  g_signal_connect_after(w->view, "key-press-event", G_CALLBACK(&on_view_key_passed_on), w);
}

void ask_page_before_close(WebWindow* w, CloseReason reason,
                           std::function<void(bool answered)> then,
                           std::function<void()> before_question) {
  if (!w->view) {
    if (before_question) before_question();
    then(false);
    return;
  }
  ask_after_keys(w, std::make_shared<PageAsk>(w->label, reason, std::move(then),
                                              std::move(before_question), w->view));
}

void close_window(FacilityHost& host, WebWindow* w) {
  if (w->closing) return;
  w->closing = true;
  // Off the screen once its keys are in; the page writes meanwhile.
  ask_page_before_close(w, CloseReason::asked,
                        [destroy = destroyer(host, w)](bool) { destroy(); }, hider(host, w));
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
  for (WebWindow* w : windows) w->closing = true;
  for (WebWindow* w : windows) {
    ask_page_before_close(
        w, w == outside ? CloseReason::outside : CloseReason::quit,
        [waiting](bool) {
          if (--waiting->pages == 0) waiting->end();
        },
        w == outside ? std::function<void()>() : hider(host, w));
  }
}

}  // namespace mirvane::shell
