#include "shell/window_closing.h"

#include <cstdio>
#include <memory>
#include <set>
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
// and once it is no longer held (quit_when_written); answered once, by the page or by the bound,
// whichever comes first.
struct PageAsk {
  std::string label;
  CloseReason reason;
  std::function<void(bool)> then;
  std::function<void()> before;  // runs once the keys are in, before the question
  WebKitWebView* view;  // held until the question is over, whatever becomes of the window
  GCancellable* cancel = g_cancellable_new();
  guint bound = 0;       // the answer's bound, from the question on
  guint keys_cap = 0;    // the keys' longest wait
  guint keys_watch = 0;  // the page's pulse while its keys come
  gint64 ping_sent = 0;  // g_get_monotonic_time() of the ping on its way; 0: none
  bool held = false;     // the question waits for release() as well
  bool keys_in = false;  // the keys have reached the page, or their wait has ended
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
  if (!ask->keys_in) {
    ask->keys_in = true;
    ask->stop_keys_wait();
    if (auto before = std::move(ask->before)) before();
  }
  if (ask->held) return;
  ask->asked = true;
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

// A view's keys on their way to its page, kept on the view itself (a view may outlive its window
// while a question holds it), and known to the snooper below while the view lives.
struct ViewKeys {
  bool since_drain = false;  // a key reached the view since the page last took them all
  KeyMarkers markers;
  bool sending = false;         // a marker is being handed to the view
  bool passed_at_once = false;  // ...and the view passed it on without sending it to its page
  WebKitWebView* view;

  explicit ViewKeys(WebKitWebView* v);
  ~ViewKeys();
  ViewKeys(const ViewKeys&) = delete;
  ViewKeys& operator=(const ViewKeys&) = delete;
};

std::set<ViewKeys*>& every_view_keys() {
  static auto* all = new std::set<ViewKeys*>();
  return *all;
}

ViewKeys::ViewKeys(WebKitWebView* v) : view(v) { every_view_keys().insert(this); }
ViewKeys::~ViewKeys() { every_view_keys().erase(this); }

constexpr const char* kViewKeys = "mirvane-view-keys";

ViewKeys* view_keys(WebKitWebView* view) {
  return static_cast<ViewKeys*>(g_object_get_data(G_OBJECT(view), kViewKeys));
}

// The marker: no key symbol and no key code, which no keyboard makes (X key codes start at 8). Its
// time is its number, one count for every view (KeyMarkers): the engine hands back the very event
// it was given, and GTK keeps the time when it moves an event to a grab's window.
bool is_marker(const GdkEventKey* ev) {
  return ev->send_event && ev->keyval == GDK_KEY_VoidSymbol && ev->hardware_keycode == 0;
}

std::uint32_t next_marker_number() {
  static std::uint32_t last = 0;
  return ++last;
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
    // mark stays when GTK gives the key to another window (a marker handed back while a box held
    // the window) or drops it (the window hidden meanwhile): the view then passes on the next key
    // it gets at once, without its page. Here that took this marker, and the mark is gone: the
    // same marker again goes to the page.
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
// marker here was passed on, by the engine once its page had taken it (the snooper below has seen
// it then), or at once while it was being handed over. It goes no further.
gboolean on_view_key_passed_on(GtkWidget*, GdkEventKey* ev, gpointer data) {
  if (!is_marker(ev)) return FALSE;
  auto* keys = static_cast<ViewKeys*>(data);
  if (keys->sending) keys->passed_at_once = true;
  return TRUE;
}

// The engine hands a key its page has taken and not used back to GTK (gtk_main_do_event), which
// shows it to the key snoopers before anything else: before it gives it to a grab's window
// instead (a box over the window, its file chooser, a <select>'s list), and before it drops it for
// a window no longer on the screen. A marker is seen back here wherever it goes next. Its steps
// run once GTK is done with it, so that the view still takes the engine's mark (send_marker) when
// the key reaches it.
gint on_key_snooped(GtkWidget*, GdkEventKey* ev, gpointer) {
  if (ev->type != GDK_KEY_PRESS || !is_marker(ev)) return FALSE;
  for (ViewKeys* keys : every_view_keys()) {
    if (!keys->markers.waits_for(ev->time)) continue;
    struct Back {
      WebKitWebView* view;
      std::uint32_t number;
    };
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
          auto* back = static_cast<Back*>(data);
          if (ViewKeys* k = view_keys(back->view)) k->markers.back(back->number);
          return G_SOURCE_REMOVE;
        },
        new Back{WEBKIT_WEB_VIEW(g_object_ref(keys->view)), ev->time},
        [](gpointer data) {
          auto* back = static_cast<Back*>(data);
          g_object_unref(back->view);
          delete back;
        });
    break;
  }
  return FALSE;
}

// Asks once the window's keys have reached the page (see on_keys_watch), kKeysReachPageMs at
// most.
void ask_after_keys(WebWindow* w, const AskPtr& ask) {
  ViewKeys* keys = view_keys(w->view);
  GdkWindow* gw = keys && keys->since_drain ? marker_target(w) : nullptr;
  if (!gw) return ask_now(ask);
  keys->since_drain = false;
  const std::uint32_t number = next_marker_number();
  keys->markers.wait(number, [weak = std::weak_ptr<PageAsk>(ask)] {
    if (AskPtr a = weak.lock()) ask_now(a);
  });
  ask->keys_cap = hold_timeout(kKeysReachPageMs, &on_keys_cap, ask);
  ask->keys_watch = hold_timeout(kKeysWatchMs, &on_keys_watch, ask);
  send_marker(GTK_WIDGET(w->view), gw, *keys, number);
}

// Destroys the window `label` once its close ends, if it is still the one that was asked (a
// window of the same label made meanwhile is a new one). Once the display has gone, a window is
// not destroyed, which would reach X: it goes with the process, which then ends.
std::function<void()> destroyer(FacilityHost& host, WebWindow* w) {
  return [&host, label = w->label, serial = w->serial] {
    if (host.display_gone()) return;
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

// The question of ask_page_before_close, held back until release() when `held`; none (and
// `then(false)` at once) for a window with no page.
AskPtr start_ask(WebWindow* w, CloseReason reason, std::function<void(bool)> then,
                 std::function<void()> before_question, bool held) {
  if (!w->view) {
    if (before_question) before_question();
    then(false);
    return nullptr;
  }
  auto ask = std::make_shared<PageAsk>(w->label, reason, std::move(then),
                                       std::move(before_question), w->view);
  ask->held = held;
  ask_after_keys(w, ask);
  return ask;
}

// Lets a held question go, at once if its keys are in.
void release(const AskPtr& ask) {
  ask->held = false;
  if (ask->keys_in) ask_now(ask);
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
                           std::function<void(bool answered)> then,
                           std::function<void()> before_question) {
  start_ask(w, reason, std::move(then), std::move(before_question), false);
}

void watch_page_keys(WebWindow* w) {
  // Deprecated since GTK 3.4 for applications' own key handling; nothing else shows a key that
  // GTK drops or moves to a grab's window. Goes with GTK 3.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  static const guint snooper = gtk_key_snooper_install(&on_key_snooped, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
  (void)snooper;
  auto* keys = new ViewKeys(w->view);
  g_object_set_data_full(G_OBJECT(w->view), kViewKeys, keys,
                         [](gpointer p) { delete static_cast<ViewKeys*>(p); });
  g_signal_connect(w->view, "key-press-event", G_CALLBACK(&on_view_key), keys);
  g_signal_connect(w->view, "key-release-event", G_CALLBACK(&on_view_key), keys);
  // After the engine's own handler, which ends the emission for every key it sends to the page.
  g_signal_connect_after(w->view, "key-press-event", G_CALLBACK(&on_view_key_passed_on), keys);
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
  std::vector<WebWindow*> windows;
  WebWindow* dock = nullptr;
  for (const auto& label : host.labels()) {
    WebWindow* w = host.find(label);
    if (!w) continue;
    w->closing = true;
    if (label == kProgramWindow) dock = w;
    else windows.push_back(w);
  }
  // The dock's page last, once every other page has answered: what the others hand it as they
  // take their last keys and write (a name typed into the dock's menu, which the dock saves)
  // reaches it before its own question. Its keys are waited for meanwhile, so that the longest
  // quit is one wait for keys and two answers.
  struct Quit {
    std::function<void()> end;
    std::size_t others;
    bool dock_answered = false;
    AskPtr dock;
    void one_answered(bool is_dock) {
      if (is_dock) dock_answered = true;
      else if (--others == 0 && dock) release(dock);
      if (others == 0 && dock_answered) {
        dock.reset();
        if (auto e = std::move(end)) e();
      }
    }
  };
  auto quit = std::make_shared<Quit>(Quit{std::move(end), windows.size(), false, nullptr});
  auto ask = [&host, outside, quit](WebWindow* w, bool is_dock) {
    return start_ask(w, w == outside ? CloseReason::outside : CloseReason::quit,
                     [quit, is_dock](bool) { quit->one_answered(is_dock); },
                     w == outside ? std::function<void()>() : hider(host, w),
                     is_dock && quit->others != 0);
  };
  if (dock) quit->dock = ask(dock, true);
  else quit->one_answered(true);
  for (WebWindow* w : windows) ask(w, false);
}

}  // namespace mirvane::shell
