#include "shell/window_closing.h"

#include <cstdio>
#include <memory>
#include <string>

#include "common/events.h"
#include "json/write.h"
#include "shell/portable/key_markers.h"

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
               "window %s: the marker behind its keys did not come back within %u ms; asking it "
               "all the same\n",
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

// A view's keys on their way to its page, kept on the view itself: the hook below finds them from
// a marker's window wherever the marker lands, and a view may outlive its window while a question
// holds it.
struct ViewKeys {
  bool since_drain = false;  // a key reached the view since the page last took them all
  KeyMarkers markers;
  bool sending = false;         // a marker is being handed to the view
  bool passed_at_once = false;  // ...and the view passed it on without sending it to its page
};

constexpr const char* kViewKeys = "mirvane-view-keys";

ViewKeys* view_keys(WebKitWebView* view) {
  return static_cast<ViewKeys*>(g_object_get_data(G_OBJECT(view), kViewKeys));
}

// The marker: no key symbol and no key code, which no keyboard makes (X key codes start at 8). Its
// time is its number (KeyMarkers): the engine hands back the very event it was given.
bool is_marker(const GdkEventKey* ev) {
  return ev->send_event && ev->keyval == GDK_KEY_VoidSymbol && ev->hardware_keycode == 0;
}

// The view's window, when a marker can go to it: GTK drops a key press for a window that is not
// on the screen (gtk_widget_event), and a window hidden while its keys are on their way loses
// them, so a closing window leaves the screen only once its keys are in (PageAsk::before).
GdkWindow* marker_target(WebWindow* w) {
  GtkWidget* view = GTK_WIDGET(w->view);
  GdkWindow* gw = gtk_widget_get_window(view);
  if (!gw || !gtk_widget_get_realized(view) || !gdk_window_is_viewable(gw)) return nullptr;
  return gw;
}

void hand_marker(GtkWidget* view, GdkWindow* gw, std::uint32_t number) {
  GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
  ev->key.window = GDK_WINDOW(g_object_ref(gw));
  ev->key.send_event = TRUE;
  ev->key.time = number;
  ev->key.keyval = GDK_KEY_VoidSymbol;
  ev->key.string = g_strdup("");
  if (GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gw)))
    if (GdkDevice* keyboard = gdk_seat_get_keyboard(seat)) gdk_event_set_device(ev, keyboard);
  gtk_widget_event(view, ev);
  gdk_event_free(ev);
}

// Hands the view marker `number` behind the keys it has.
void send_marker(GtkWidget* view, GdkWindow* gw, ViewKeys& keys, std::uint32_t number) {
  keys.sending = true;
  for (int tries = 0; tries < 2; ++tries) {
    keys.passed_at_once = false;
    hand_marker(view, gw, number);
    // The engine marks a key it hands back to GTK as one to pass on when it comes again, and that
    // mark stays when GTK gives the key to a grab's window instead (a marker handed back while a
    // box was up): the view then passes on the next key it gets at once, without its page. Here
    // that took this marker, and the mark is gone: the same marker again goes to the page.
    if (!keys.passed_at_once) break;
  }
  keys.sending = false;
}

// Every key that reaches the view on its way to the page.
gboolean on_view_key(GtkWidget*, GdkEventKey* ev, gpointer data) {
  if (!is_marker(ev)) static_cast<ViewKeys*>(data)->since_drain = true;
  return FALSE;
}

// After the engine's own handler, which ends the emission for every key it sends to the page: a
// marker here was passed on, by the engine once its page had taken it (the hook below has seen it
// then), or at once while it was being handed over. It goes no further.
gboolean on_view_key_passed_on(GtkWidget*, GdkEventKey* ev, gpointer data) {
  if (!is_marker(ev)) return FALSE;
  auto* keys = static_cast<ViewKeys*>(data);
  if (keys->sending) keys->passed_at_once = true;
  return TRUE;
}

// Every key press any widget of the program gets. The engine hands a key its page has taken and
// not used back to GTK (gtk_main_do_event), which gives it to the view's window, or, while a grab
// holds that window's group (a box over it, its file chooser, a <select>'s list), to the grab's
// window: a marker is back wherever it lands.
gboolean on_any_key_press(GSignalInvocationHint*, guint n, const GValue* values, gpointer) {
  if (n < 2) return TRUE;
  auto* ev = static_cast<GdkEventKey*>(g_value_get_boxed(&values[1]));
  if (!ev || ev->type != GDK_KEY_PRESS || !is_marker(ev) || !ev->window) return TRUE;
  gpointer owner = nullptr;
  gdk_window_get_user_data(ev->window, &owner);
  if (!owner || !WEBKIT_IS_WEB_VIEW(owner)) return TRUE;
  ViewKeys* keys = view_keys(WEBKIT_WEB_VIEW(owner));
  if (keys && !keys->sending) keys->markers.back(ev->time);
  return TRUE;
}

// Asks once the window's keys have reached the page (see on_keys_watch), kKeysReachPageMs at
// most.
void ask_after_keys(WebWindow* w, const AskPtr& ask) {
  ViewKeys* keys = view_keys(w->view);
  GdkWindow* gw = keys && keys->since_drain ? marker_target(w) : nullptr;
  if (!gw) return ask_now(ask);
  keys->since_drain = false;
  const std::uint32_t number = keys->markers.next();
  keys->markers.wait([weak = std::weak_ptr<PageAsk>(ask)] {
    if (AskPtr a = weak.lock()) ask_now(a);
  });
  ask->keys_cap = hold_timeout(kKeysReachPageMs, &on_keys_cap, ask);
  ask->keys_watch = hold_timeout(kKeysWatchMs, &on_keys_watch, ask);
  send_marker(GTK_WIDGET(w->view), gw, *keys, number);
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
  static const gulong hook = g_signal_add_emission_hook(
      g_signal_lookup("key-press-event", GTK_TYPE_WIDGET), 0, &on_any_key_press, nullptr, nullptr);
  (void)hook;
  auto* keys = new ViewKeys();
  g_object_set_data_full(G_OBJECT(w->view), kViewKeys, keys,
                         [](gpointer p) { delete static_cast<ViewKeys*>(p); });
  g_signal_connect(w->view, "key-press-event", G_CALLBACK(&on_view_key), keys);
  g_signal_connect(w->view, "key-release-event", G_CALLBACK(&on_view_key), keys);
  // After the engine's own handler, which ends the emission for every key it sends to the page.
  g_signal_connect_after(w->view, "key-press-event", G_CALLBACK(&on_view_key_passed_on), keys);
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
