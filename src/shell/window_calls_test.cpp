// The window commands on real GTK windows under the test session's window manager, reached as
// the bridge reaches them (route_facility) through a small host of the test's own; no web view
// is needed. The same cases run at scale 1 and, registered a second time, with GDK_SCALE=2,
// where the logical pixels GTK places windows in and the physical ones the page sees differ.
#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <map>
#include <memory>

#include "json/parse.h"
#include "manifest/context.h"
#include "shell/facility_host.h"
#include "shell/portable/geometry.h"
#include "shell/testing/recording_responder.h"
#include "shell/window_closing.h"
#include "shell/window_guards.h"

// Last: Xlib's macros clash with names in the headers above.
#include <gdk/gdkx.h>

namespace mirvane::shell {
namespace {

using testing::Answer;
using testing::RecordingResponder;

class TestHost final : public FacilityHost {
 public:
  WebWindow* add(const manifest::WindowRecord& rec, int x, int y) {
    auto w = std::make_unique<WebWindow>();
    w->label = rec.label;
    w->record = rec;
    w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(w->window, rec.title.c_str());
    gtk_window_set_decorated(w->window, rec.decorations);
    gtk_window_set_resizable(w->window, rec.resizable);
    gtk_window_set_default_size(w->window, static_cast<int>(rec.width),
                                static_cast<int>(rec.height));
    if (!rec.resizable)
      gtk_widget_set_size_request(GTK_WIDGET(w->window), static_cast<int>(rec.width),
                                  static_cast<int>(rec.height));
    gtk_window_move(w->window, x, y);
    // A closed window leaves the host, as it leaves the shell.
    g_signal_connect(w->window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                       auto& windows = static_cast<TestHost*>(self)->windows_;
                       std::erase_if(windows, [&](const auto& e) {
                         return GTK_WIDGET(e.second->window) == widget;
                       });
                     }),
                     this);
    WebWindow* raw = w.get();
    guard_window_close(*this, raw);
    gtk_widget_show(GTK_WIDGET(w->window));
    raw->shown_before = true;
    windows_.emplace(rec.label, std::move(w));
    return raw;
  }
  // A window with a page whose script defines `closing` (window.__mirvaneClosing, as the bridge
  // does), after `body`, once that page has loaded.
  WebWindow* add_page(const manifest::WindowRecord& rec, int x, int y, const std::string& closing,
                      const std::string& body = "") {
    WebWindow* w = add(rec, x, y);
    w->view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
    gtk_widget_show(GTK_WIDGET(w->view));
    watch_page_keys(w);
    const std::string html = body + "<script>window.__mirvaneClosing = " + closing +
                             "; document.title = 'ready';</script>";
    webkit_web_view_load_html(w->view, html.c_str(), "http://localhost/");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::string(webkit_web_view_get_title(w->view) ? webkit_web_view_get_title(w->view) : "") !=
               "ready" &&
           std::chrono::steady_clock::now() < deadline)
      g_main_context_iteration(nullptr, TRUE);
    EXPECT_STREQ(webkit_web_view_get_title(w->view), "ready") << rec.label;
    return w;
  }
  std::vector<std::string> journal;
  std::vector<std::string> shows;  // label, and " activated" when the focus went with it
  bool ended = false;  // quit_program's quitting has ended
  bool gone = false;   // what display_gone answers

  WebWindow* find(std::string_view label) override {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }
  std::vector<std::string> labels() override {
    std::vector<std::string> out;
    for (const auto& [label, w] : windows_) out.push_back(label);
    return out;
  }
  Result<WebWindow*> create_window(const manifest::WindowRecord& rec, WebWindow*) override {
    journal.push_back("create " + rec.label);
    return make_error("no views in this test");
  }
  void show(WebWindow* w, bool activate) override {
    w->shown_before = true;
    shows.push_back(w->label + (activate ? " activated" : ""));
    gtk_widget_show(GTK_WIDGET(w->window));
    if (activate) gtk_window_present(w->window);
  }
  void hide(WebWindow* w) override { gtk_widget_hide(GTK_WIDGET(w->window)); }
  void quit_program(WebWindow* outside) override {
    journal.push_back("quit " + (outside ? outside->label : std::string("-")));
    quit_when_written(*this, [this] { ended = true; }, outside);
  }
  void start_dragging(WebWindow* w, std::shared_ptr<Responder> done) override {
    journal.push_back("drag " + w->label);
    done->resolve("null");
  }
  void emit_now(std::optional<std::string_view> target, std::string_view event,
                std::string_view payload) override {
    journal.push_back("emit " + std::string(target.value_or("*")) + " " + std::string(event) +
                      " " + std::string(payload));
  }
  void listen(std::string_view, std::string_view) override {}
  void unlisten(std::string_view, std::string_view) override {}
  bool has_facility(Facility) const override { return true; }
  const manifest::Identity& identity() const override { return identity_; }
  const Opener& opener() const override { return opener_; }
  Result<Autostart> autostart() const override { return make_error("no autostart in this test"); }
  bool display_gone() const override { return gone; }

 private:
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
  manifest::Identity identity_ = manifest::application_manifest().identity;
  Opener opener_;
};

void pump() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

class WindowCalls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    manifest::WindowRecord dock = manifest::application_manifest().windows.front();
    main_ = host_.add(dock, 100, 50);
    manifest::WindowRecord notes;
    notes.label = "notepad";
    notes.title = "Notas";
    notes.width = 300;
    notes.height = 200;
    notepad_ = host_.add(notes, 600, 300);
    scale_ = gtk_widget_get_scale_factor(GTK_WIDGET(main_->window));
    ASSERT_TRUE(eventually("plugin:window|is_visible", R"({"label":"notepad"})", "true"));
  }

  void TearDown() override {
    for (const char* label : {"main", "notepad"})
      if (WebWindow* w = host_.find(label)) gtk_widget_destroy(GTK_WIDGET(w->window));
    pump();
  }

  // One call from `main`, answered at once or once the loop has run.
  Answer call(std::string_view key, std::string_view args = "{}") {
    auto parsed = json::parse(args);
    EXPECT_TRUE(parsed.ok()) << args;
    auto responder = std::make_shared<RecordingResponder>();
    route_facility(host_, FacilityCall{main_, std::string(key), parsed ? *parsed : json::Value(),
                                       std::string(args), responder, {}});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!responder->answer() && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
    }
    EXPECT_EQ(responder->times_answered(), 1) << key;
    return responder->answer().value_or(Answer{false, "<no answer>"});
  }
  std::string ok(std::string_view key, std::string_view args = "{}") {
    Answer a = call(key, args);
    EXPECT_TRUE(a.ok) << key << " " << args << ": " << a.text;
    return a.text;
  }
  std::string refused(std::string_view key, std::string_view args = "{}") {
    Answer a = call(key, args);
    EXPECT_FALSE(a.ok) << key << " " << args << ": " << a.text;
    return a.text;
  }
  // The window manager moves and sizes windows in its own time.
  bool eventually(std::string_view key, std::string_view args, std::string_view expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string last;
    while (std::chrono::steady_clock::now() < deadline) {
      pump();
      last = ok(key, args);
      if (last == expected) return true;
      g_usleep(10000);
    }
    ADD_FAILURE() << key << " " << args << ": " << last << ", expected " << expected;
    return false;
  }
  std::string physical_point(int x, int y) {
    return reply_text([&](json::Writer& w) { write_point(w, to_physical(Point{x, y}, scale_)); });
  }
  std::string physical_size(int width, int height) {
    return reply_text(
        [&](json::Writer& w) { write_size(w, to_physical(Size{width, height}, scale_)); });
  }

  TestHost host_;
  WebWindow* main_ = nullptr;
  WebWindow* notepad_ = nullptr;
  int scale_ = 1;
};

TEST_F(WindowCalls, PositionsAndSizesAreTakenLogicalAndAnsweredPhysical) {
  EXPECT_EQ(ok("plugin:window|scale_factor"), std::to_string(scale_));
  EXPECT_EQ(ok("plugin:window|set_position", R"({"x":120,"y":70})"), "null");
  EXPECT_TRUE(eventually("plugin:window|outer_position", "{}", physical_point(120, 70)));
  // Undecorated: the frame is the window.
  EXPECT_EQ(ok("plugin:window|inner_position"), physical_point(120, 70));
  EXPECT_EQ(ok("plugin:webview|webview_position"), physical_point(120, 70));
  EXPECT_EQ(ok("plugin:window|inner_size"), physical_size(400, 200));
  EXPECT_EQ(ok("plugin:window|outer_size"), physical_size(400, 200));

  // Physical values from the page become whole logical pixels, halves going up.
  EXPECT_EQ(ok("plugin:window|set_position", R"({"x":301,"y":201.4,"physical":true})"), "null");
  const int x = logical_from_page(301, true, scale_), y = logical_from_page(201.4, true, scale_);
  EXPECT_TRUE(eventually("plugin:window|outer_position", "{}", physical_point(x, y)));

  // The dock cannot be resized by the user, but the page sizes it.
  EXPECT_EQ(ok("plugin:window|set_size", R"({"width":320,"height":240})"), "null");
  EXPECT_TRUE(eventually("plugin:window|inner_size", "{}", physical_size(320, 240)));
  EXPECT_EQ(ok("plugin:webview|webview_size"), physical_size(320, 240));

  // A decorated window's frame lies around it.
  auto outer = json::parse(ok("plugin:window|outer_size", R"({"label":"notepad"})")).value();
  auto inner = json::parse(ok("plugin:window|inner_size", R"({"label":"notepad"})")).value();
  EXPECT_GE(outer.find("width")->as_u64(), inner.find("width")->as_u64());
  EXPECT_GE(outer.find("height")->as_u64(), inner.find("height")->as_u64());

  struct Refusal {
    const char* key;
    const char* args;
    const char* text;
  };
  for (const auto& r : std::initializer_list<Refusal>{
           {"plugin:window|set_position", R"({"x":1})", "invalid argument: expected x and y"},
           {"plugin:window|set_position", R"({"x":"1","y":2})", "invalid argument: expected x and y"},
           {"plugin:window|set_size", R"({"width":10})", "invalid argument: expected width and height"},
           {"plugin:window|set_size", R"({"width":0.4,"height":10})", "invalid window size"},
           {"plugin:window|inner_size", R"({"label":"ghost"})", "window not found: ghost"},
           {"plugin:window|set_position", R"({"label":5,"x":1,"y":1})",
            "invalid argument `label`: expected a string"},
           {"plugin:window|nope", "{}", "Command plugin:window|nope not found"},
       }) {
    EXPECT_EQ(refused(r.key, r.args), r.text) << r.key << " " << r.args;
  }
}

// The display stays here; the host only says it is gone. Each refused call would have moved,
// shown or asked the screen, and nothing of the window changes.
TEST_F(WindowCalls, OnceTheDisplayIsGoneTheFrameIsAnsweredAsLastKnownAndTheScreenIsLeftAlone) {
  EXPECT_EQ(ok("plugin:window|set_position", R"({"x":120,"y":70})"), "null");
  ASSERT_TRUE(eventually("plugin:window|outer_position", "{}", physical_point(120, 70)));
  const char* reads[] = {"plugin:window|outer_position", "plugin:window|inner_position",
                         "plugin:window|outer_size",     "plugin:window|inner_size",
                         "plugin:window|current_monitor", "plugin:webview|webview_position",
                         "plugin:window|is_visible"};
  std::map<std::string, std::string> before;
  for (const char* key : reads) before[key] = ok(key);

  host_.gone = true;
  // What is answered now is GDK's own record of the place, which follows the server's notice of
  // the move.
  EXPECT_TRUE(eventually("plugin:window|outer_position", "{}", before["plugin:window|outer_position"]));
  for (const char* key : reads) EXPECT_EQ(ok(key), before[key]) << key;
  struct Refused {
    const char* key;
    const char* args;
  };
  for (const auto& r : std::initializer_list<Refused>{
           {"plugin:window|set_position", R"({"x":500,"y":500})"},
           {"plugin:window|set_size", R"({"width":200,"height":100})"},
           {"plugin:window|hide", "{}"},
           {"plugin:window|show", R"({"label":"notepad"})"},
           {"plugin:window|set_focus", "{}"},
           {"plugin:window|cursor_position", "{}"},
           {"plugin:window|start_dragging", "{}"},
           {"plugin:window|set_ignore_cursor_events", R"({"ignore":true})"},
           {"plugin:window|internal_toggle_maximize", "{}"},
           {"plugin:window|frame_settled", "{}"},
           {"plugin:webview|create_webview_window", R"({"options":{"label":"x"}})"},
           {"plugin:dialog|open", "{}"},
           {"plugin:dialog|message", R"({"message":"m"})"},
       }) {
    EXPECT_EQ(refused(r.key, r.args), kDisplayGone) << r.key;
  }
  EXPECT_TRUE(host_.journal.empty()) << host_.journal.front();

  host_.gone = false;
  for (int i = 0; i < 20; ++i) {
    pump();
    g_usleep(10000);
  }
  for (const char* key : reads) EXPECT_EQ(ok(key), before[key]) << key;
}

TEST_F(WindowCalls, MonitorsAreFoundByPhysicalPointsWithTheRightAndBottomEdgesOutside) {
  GdkRectangle r;
  gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &r);
  const Monitor screen{"", static_cast<double>(scale_), {r.x, r.y, r.width, r.height}};
  const Rect physical = physical_rect(screen);
  auto value = [](const std::string& text) { return json::parse(text).value(); };
  auto monitors = value(ok("plugin:window|available_monitors"));
  ASSERT_EQ(monitors.as_array().size(), 1u);
  const json::Value& one = monitors.as_array()[0];
  EXPECT_EQ(one.find("scaleFactor")->as_u64(), static_cast<std::uint64_t>(scale_));
  EXPECT_EQ(*one.find("size"), value(reply_text([&](json::Writer& w) {
              write_size(w, {physical.width, physical.height});
            })));
  EXPECT_EQ(value(ok("plugin:window|current_monitor")), one);
  const json::Value primary = value(ok("plugin:window|primary_monitor"));
  EXPECT_TRUE(primary == one || primary.is_null()) << json::write_compact(primary);

  struct Case {
    int x, y;
    bool inside;
  };
  const int right = physical.x + physical.width, bottom = physical.y + physical.height;
  for (const auto& c : std::initializer_list<Case>{
           {physical.x, physical.y, true}, {right - 1, bottom - 1, true}, {right, physical.y, false},
           {physical.x, bottom, false}, {physical.x - 1, physical.y, false},
           {physical.x, physical.y - 1, false}}) {
    EXPECT_EQ(value(ok("plugin:window|monitor_from_point",
                       "{\"x\":" + std::to_string(c.x) + ",\"y\":" + std::to_string(c.y) + "}")),
              c.inside ? one : json::Value())
        << c.x << "," << c.y;
  }
  EXPECT_EQ(refused("plugin:window|monitor_from_point", R"({"x":1})"),
            "invalid argument: expected x and y");
  auto cursor = json::parse(ok("plugin:window|cursor_position")).value();
  EXPECT_TRUE(cursor.find("x") && cursor.find("x")->is_integer());
  EXPECT_TRUE(cursor.find("y") && cursor.find("y")->is_integer());
}

TEST_F(WindowCalls, FlagsAnswerTheWindowsSettingsAndState) {
  struct Case {
    const char* key;
    const char* dock;     // for main: undecorated, not resizable, always on top
    const char* notepad;  // a default record: decorated, resizable
  };
  for (const auto& c : std::initializer_list<Case>{
           {"plugin:window|is_visible", "true", "true"},
           {"plugin:window|is_decorated", "false", "true"},
           {"plugin:window|is_resizable", "false", "true"},
           {"plugin:window|is_always_on_top", "true", "false"},
           {"plugin:window|is_maximizable", "false", "true"},
           {"plugin:window|is_minimizable", "true", "true"},
           {"plugin:window|is_closable", "true", "true"},
           {"plugin:window|is_enabled", "true", "true"},
           {"plugin:window|is_maximized", "false", "false"},
           {"plugin:window|is_minimized", "false", "false"},
           {"plugin:window|is_fullscreen", "false", "false"},
           {"plugin:window|title", "\"Mirvane\"", "\"Notas\""},
       }) {
    EXPECT_EQ(ok(c.key), c.dock) << c.key;
    EXPECT_EQ(ok(c.key, R"({"label":"notepad"})"), c.notepad) << c.key;
  }
  const std::string theme = ok("plugin:window|theme");
  EXPECT_TRUE(theme == "\"light\"" || theme == "\"dark\"") << theme;
  EXPECT_EQ(ok("plugin:window|get_all_windows"), R"(["main","notepad"])");
  EXPECT_EQ(ok("plugin:webview|get_all_webviews"), R"(["main","notepad"])");
}

// The dialog facility's boxes and choosers: a question answers the user's choice; when the page
// that asked goes first (its web process ended), what it waited for is taken off the screen and
// answered as cancelled, while a box that only tells something stays for the user to read.
TEST_F(WindowCalls, APagesQuestionAndChooserGoWithItsPageAndItsMessageBoxStays) {
  // Started from `main`; the dialog it opened, once GTK has it.
  auto start = [&](std::string_view key, std::string_view args) {
    auto parsed = json::parse(args);
    auto responder = std::make_shared<RecordingResponder>();
    route_facility(host_, FacilityCall{main_, std::string(key), parsed ? *parsed : json::Value(),
                                       std::string(args), responder, {}});
    GtkWidget* dialog = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!dialog && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
      GList* all = gtk_window_list_toplevels();
      for (GList* it = all; it; it = it->next)
        if (GTK_IS_DIALOG(it->data) && gtk_window_get_transient_for(GTK_WINDOW(it->data)) == main_->window)
          dialog = GTK_WIDGET(it->data);
      g_list_free(all);
    }
    EXPECT_NE(dialog, nullptr) << key << " " << args;
    return std::pair{responder, dialog};
  };
  auto answered = [&](const std::shared_ptr<RecordingResponder>& r) {
    pump();
    EXPECT_EQ(r->times_answered(), 1);
    return r->answer().value_or(Answer{false, "<no answer>"}).text;
  };
  const std::string question = R"({"message":"Delete the note?","buttons":"okCancel"})";

  for (auto [response, want] : {std::pair{GTK_RESPONSE_OK, "true"}, std::pair{GTK_RESPONSE_CANCEL, "false"}}) {
    auto [r, box] = start("plugin:dialog|message", question);
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(box)), main_->record.title.c_str());
    gtk_dialog_response(GTK_DIALOG(box), response);
    EXPECT_EQ(answered(r), want);
  }

  auto [asked, box] = start("plugin:dialog|message", question);
  auto [chosen, chooser] = start("plugin:dialog|save", R"({"defaultPath":"mine.mirvane"})");
  auto [told, notice] = start("plugin:dialog|message", R"({"message":"Exported."})");
  ASSERT_TRUE(box && chooser && notice);
  EXPECT_EQ(main_->page_dialogs.open_count(), 2u);
  main_->page_dialogs.close_all();
  EXPECT_EQ(answered(asked), "false");
  EXPECT_EQ(answered(chosen), "null");
  EXPECT_FALSE(told->answer().has_value()) << "the message box went with the page";
  gtk_dialog_response(GTK_DIALOG(notice), GTK_RESPONSE_OK);
  EXPECT_EQ(answered(told), "null");

  EXPECT_EQ(refused("plugin:dialog|message", R"({"message":"x","buttons":"yesNo"})"),
            "invalid argument `buttons`: expected \"ok\" or \"okCancel\"");
}

TEST_F(WindowCalls, AWindowMadeHiddenTakesTheFocusItsRecordAsksForWhenFirstShown) {
  struct Case {
    const char* name;
    bool focus, focusable;
    const char* first;  // the first showing as the host was asked for it
  };
  for (const Case& c : {Case{"asks for the focus", true, true, "notepad activated"},
                        Case{"asks for none", false, true, "notepad"},
                        Case{"cannot take it", true, false, "notepad"}}) {
    SCOPED_TRACE(c.name);
    host_.hide(notepad_);
    notepad_->shown_before = false;
    notepad_->record.focus = c.focus;
    notepad_->record.focusable = c.focusable;
    host_.shows.clear();
    EXPECT_EQ(ok("plugin:window|show", R"({"label":"notepad"})"), "null");
    host_.hide(notepad_);
    // Shown again (after the user left it, or a key was sent past it): the focus stays put.
    EXPECT_EQ(ok("plugin:window|show", R"({"label":"notepad"})"), "null");
    EXPECT_EQ(host_.shows, (std::vector<std::string>{c.first, "notepad"}));
  }
}

TEST_F(WindowCalls, ShowHideFocusMaximizeAndCloseChangeTheWindow) {
  const std::string notepad = R"({"label":"notepad"})";
  EXPECT_EQ(ok("plugin:window|hide", notepad), "null");
  EXPECT_EQ(ok("plugin:window|is_visible", notepad), "false");
  EXPECT_EQ(ok("plugin:window|show", notepad), "null");
  EXPECT_EQ(ok("plugin:window|is_visible", notepad), "true");
  EXPECT_EQ(ok("plugin:window|set_focus", notepad), "null");
  EXPECT_TRUE(eventually("plugin:window|is_focused", notepad, "true"));

  // Only a window that may be resized and maximized toggles.
  EXPECT_EQ(ok("plugin:window|internal_toggle_maximize"), "null");
  pump();
  EXPECT_EQ(ok("plugin:window|is_maximized"), "false");
  EXPECT_EQ(ok("plugin:window|internal_toggle_maximize", notepad), "null");
  EXPECT_TRUE(eventually("plugin:window|is_maximized", notepad, "true"));
  EXPECT_EQ(ok("plugin:window|internal_toggle_maximize", notepad), "null");
  EXPECT_TRUE(eventually("plugin:window|is_maximized", notepad, "false"));

  EXPECT_EQ(ok("plugin:window|set_ignore_cursor_events", R"({"ignore":true})"), "null");
  EXPECT_EQ(ok("plugin:window|set_ignore_cursor_events", R"({"ignore":false})"), "null");
  EXPECT_EQ(refused("plugin:window|set_ignore_cursor_events"),
            "invalid argument `ignore`: expected a boolean");
  EXPECT_EQ(ok("plugin:window|start_dragging", notepad), "null");
  EXPECT_EQ(host_.journal, (std::vector<std::string>{"drag notepad"}));

  // Closing answers first (the caller may be the window that goes), then the window goes.
  bool destroyed = false;
  g_signal_connect(notepad_->window, "destroy",
                   G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
                   &destroyed);
  EXPECT_EQ(ok("plugin:window|close", notepad), "null");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!destroyed && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(ok("plugin:window|get_all_windows"), R"(["main"])");
}

// The window manager's close request, as openbox sends it on Alt+F4 whatever the window's hints.
void send_wm_delete(GtkWindow* window) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window));
  Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gw));
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = gdk_x11_window_get_xid(gw);
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, ev.xclient.window, False, NoEventMask, &ev);
  XFlush(dpy);
}

TEST_F(WindowCalls, TheWindowManagerClosesOnlyAClosableWindowAndThePageClosesEither) {
  manifest::WindowRecord menu;
  menu.label = "contextmenu";
  menu.width = 250;
  menu.height = 420;
  menu.decorations = false;
  menu.closable = false;
  WebWindow* m = host_.add(menu, 300, 300);
  ASSERT_TRUE(eventually("plugin:window|is_visible", R"({"label":"contextmenu"})", "true"));
  EXPECT_EQ(ok("plugin:window|is_closable", R"({"label":"contextmenu"})"), "false");

  // In this order: once the notes window has gone, the menu's request has been handled too.
  send_wm_delete(m->window);
  send_wm_delete(notepad_->window);
  EXPECT_TRUE(eventually("plugin:window|get_all_windows", "{}", R"(["contextmenu","main"])"));
  // The notes window had no page to do its own close: the dock's window hears of it.
  EXPECT_EQ(host_.journal,
            (std::vector<std::string>{R"(emit main window-close-unanswered {"label":"notepad"})"}));

  EXPECT_EQ(ok("plugin:window|close", R"({"label":"contextmenu"})"), "null");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (host_.find("contextmenu") && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(host_.find("contextmenu"), nullptr);
}

// However a window goes, its page is asked first and the window waits for the answer, a second
// at most: the page is told why, and a page that does not answer is closed all the same.
TEST_F(WindowCalls, AWindowGoesOnceItsPageHasAnsweredOrAfterASecond) {
  // Shows the reason in its title and answers 300 ms later; never answers.
  const std::string answers =
      "(r) => { document.title = 'asked ' + r; return new Promise((done) => setTimeout(done, 300)); }";
  const std::string silent = "() => new Promise(() => {})";
  struct Case {
    const char* label;
    const std::string& page;
    const char* how;     // "outside": the window manager's close; "close": the page's own call
    const char* title;   // the page's title as the window goes (its own, when it was not asked)
    int at_least_ms;
    bool notice;         // "window-close-unanswered" to main
  };
  for (const Case& c : std::initializer_list<Case>{
           {"palette", answers, "outside", "asked outside", 300, false},
           {"orlet", answers, "close", "asked close", 300, false},
           {"cajon", silent, "outside", "ready", static_cast<int>(kCloseAnswerMs), true},
           {"recolector", silent, "close", "ready", static_cast<int>(kCloseAnswerMs), false},
       }) {
    SCOPED_TRACE(c.label);
    manifest::WindowRecord rec;
    rec.label = c.label;
    rec.width = 200;
    rec.height = 150;
    WebWindow* w = host_.add_page(rec, 200, 200, c.page);
    ASSERT_TRUE(eventually("plugin:window|is_visible", "{\"label\":\"" + std::string(c.label) + "\"}", "true"));
    struct Gone {
      bool gone = false;
      std::string title;
      std::chrono::steady_clock::time_point at;
      WebKitWebView* view;
    } gone{false, "", {}, w->view};
    g_signal_connect(w->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                       auto* g = static_cast<Gone*>(p);
                       g->gone = true;
                       g->at = std::chrono::steady_clock::now();
                       g->title = webkit_web_view_get_title(g->view);
                     }),
                     &gone);
    host_.journal.clear();
    const auto asked = std::chrono::steady_clock::now();
    const std::string label_arg = "{\"label\":\"" + std::string(c.label) + "\"}";
    if (std::string(c.how) == "outside") {
      send_wm_delete(w->window);
    } else {
      EXPECT_EQ(ok("plugin:window|close", label_arg), "null");
      // Off the screen at once, and still there while its page writes.
      EXPECT_EQ(ok("plugin:window|is_visible", label_arg), "false");
      EXPECT_EQ(ok("plugin:window|close", label_arg), "null");  // a second request changes nothing
    }
    const auto deadline = asked + std::chrono::seconds(10);
    while (!gone.gone && std::chrono::steady_clock::now() < deadline)
      g_main_context_iteration(nullptr, TRUE);
    ASSERT_TRUE(gone.gone);
    EXPECT_EQ(gone.title, c.title);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(gone.at - asked).count(),
              c.at_least_ms);
    EXPECT_EQ(host_.journal,
              c.notice ? std::vector<std::string>{"emit main window-close-unanswered {\"label\":\"" +
                                                  std::string(c.label) + "\"}"}
                       : std::vector<std::string>{});
  }
}

// Keys reach a page one at a time, each once the page took the one before, while a close's
// question goes at once: the page is asked only once every key the window got has reached it.
TEST_F(WindowCalls, APageIsAskedOnlyOnceTheKeysItsWindowGotHaveReachedIt) {
  manifest::WindowRecord rec;
  rec.label = "stikka-keys";
  rec.width = 300;
  rec.height = 200;
  // Each key keeps the page busy for a while, as a page that redraws and posts on every key does.
  WebWindow* w = host_.add_page(
      rec, 250, 250,
      "() => { document.title = 'asked ' + document.querySelector('textarea').value;"
      " return new Promise((done) => setTimeout(done, 300)); }",
      "<textarea></textarea><script>"
      "document.addEventListener('keydown', () => { const t = Date.now(); while (Date.now() - t < 60); });"
      "</script>");
  ASSERT_TRUE(eventually("plugin:window|is_visible", R"({"label":"stikka-keys"})", "true"));
  gtk_widget_grab_focus(GTK_WIDGET(w->view));
  webkit_web_view_evaluate_javascript(w->view, "document.querySelector('textarea').focus()", -1,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  pump();
  bool gone = false;
  std::string title;
  struct Seen {
    bool* gone;
    std::string* title;
    WebKitWebView* view;
  } seen{&gone, &title, w->view};
  g_signal_connect(w->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                     auto* s = static_cast<Seen*>(p);
                     *s->gone = true;
                     *s->title = webkit_web_view_get_title(s->view);
                   }),
                   &seen);

  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w->view));
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(gw));
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(gw)));
  for (guint keyval : {GDK_KEY_a, GDK_KEY_b, GDK_KEY_c, GDK_KEY_d}) {
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    ASSERT_TRUE(gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &n) && n > 0);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
      GdkEvent* ev = gdk_event_new(type);
      ev->key.window = GDK_WINDOW(g_object_ref(gw));
      ev->key.time = GDK_CURRENT_TIME;
      ev->key.keyval = keyval;
      ev->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      ev->key.string = g_strdup(type == GDK_KEY_PRESS ? gdk_keyval_name(keyval) : "");
      ev->key.length = type == GDK_KEY_PRESS ? 1 : 0;
      gdk_event_set_device(ev, keyboard);
      gtk_widget_event(GTK_WIDGET(w->view), ev);
      gdk_event_free(ev);
    }
    g_free(keys);
  }
  // Right after the last key, before the loop has turned.
  const auto asked = std::chrono::steady_clock::now();
  close_window(host_, w);
  // On the screen while its keys are on their way: a window hidden meanwhile would lose them.
  EXPECT_EQ(ok("plugin:window|is_visible", R"({"label":"stikka-keys"})"), "true");
  const auto deadline = asked + std::chrono::seconds(20);
  while (!gone && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  ASSERT_TRUE(gone);
  // Every key, and nothing more: the marker behind them types nothing. Asked when the marker
  // came back, not when the wait for it ran out.
  EXPECT_EQ(title, "asked abcd");
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count(),
            static_cast<long>(kKeysReachPageMs));
}

// The dock closed by the window manager quits the program as its Exit does, whether its page
// answers, never does, or has no steps yet (it is still loading): every other window leaves the
// screen at once and its page is asked to write, the dock's page does its own close meanwhile.
TEST_F(WindowCalls, TheDockClosedByTheWindowManagerQuitsTheProgramWhateverItsPageDoes) {
  struct Case {
    const char* name;
    std::string closing;
    const char* title;  // the dock page's title once the program has ended
    unsigned at_least_ms;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"answers", "(r) => { document.title = 'asked ' + r; return null; }", "asked outside", 0},
           {"never answers", "() => new Promise(() => {})", "ready", kCloseAnswerMs},
           {"no steps yet", "undefined", "ready", 0},
       }) {
    SCOPED_TRACE(c.name);
    if (WebWindow* old = host_.find("main")) gtk_widget_destroy(GTK_WIDGET(old->window));
    pump();
    WebWindow* dock = host_.add_page(manifest::application_manifest().windows.front(), 100, 50, c.closing);
    host_.show(notepad_, false);
    ASSERT_TRUE(eventually("plugin:window|is_visible", R"({"label":"notepad"})", "true"));
    host_.journal.clear();
    host_.ended = false;
    const auto asked = std::chrono::steady_clock::now();
    send_wm_delete(dock->window);
    const auto deadline = asked + std::chrono::seconds(10);
    while (!host_.ended && std::chrono::steady_clock::now() < deadline)
      g_main_context_iteration(nullptr, TRUE);
    ASSERT_TRUE(host_.ended);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count(),
              static_cast<long>(c.at_least_ms));
    EXPECT_EQ(host_.journal, std::vector<std::string>{"quit main"});
    EXPECT_STREQ(webkit_web_view_get_title(dock->view), c.title);
    EXPECT_EQ(ok("plugin:window|is_visible", R"({"label":"notepad"})"), "false");
    EXPECT_EQ(ok("plugin:window|is_visible", R"({"label":"main"})"), "true");
  }
}

// Quitting hides every window at once and ends once every page has answered, or after a second.
TEST_F(WindowCalls, QuittingWaitsForEveryPageASecondAtMost) {
  manifest::WindowRecord rec;
  rec.width = 200;
  rec.height = 150;
  rec.label = "palette";
  WebWindow* answering = host_.add_page(
      rec, 200, 200, "(r) => { document.title = 'asked ' + r; return null; }");
  rec.label = "cajon";
  host_.add_page(rec, 450, 200, "() => new Promise(() => {})");
  bool ended = false;
  const auto asked = std::chrono::steady_clock::now();
  quit_when_written(host_, [&] { ended = true; });
  for (const char* label : {"main", "notepad", "palette", "cajon"})
    EXPECT_EQ(ok("plugin:window|is_visible", "{\"label\":\"" + std::string(label) + "\"}"), "false")
        << label;
  const auto deadline = asked + std::chrono::seconds(10);
  while (!ended && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  ASSERT_TRUE(ended);
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count(),
            static_cast<long>(kCloseAnswerMs));
  EXPECT_STREQ(webkit_web_view_get_title(answering->view), "asked quit");
  for (const char* label : {"palette", "cajon"})
    if (WebWindow* w = host_.find(label)) gtk_widget_destroy(GTK_WIDGET(w->window));
  pump();
}

// Quitting asks the dock's page last, once every other page has answered: what the others hand
// the dock as they write reaches it before its own question. It leaves the screen at once all the
// same, having no keys on their way.
TEST_F(WindowCalls, QuittingAsksTheDocksPageOnceEveryOtherPageHasAnswered) {
  gtk_widget_destroy(GTK_WIDGET(main_->window));
  pump();
  WebWindow* dock = host_.add_page(manifest::application_manifest().windows.front(), 100, 50,
                                   "() => { document.title = 'asked ' + Date.now(); return null; }");
  manifest::WindowRecord rec;
  rec.label = "palette";
  rec.width = 200;
  rec.height = 150;
  WebWindow* palette = host_.add_page(
      rec, 200, 200,
      "() => new Promise((done) => setTimeout(() => {"
      " document.title = 'answered ' + Date.now(); done(); }, 300))");
  bool ended = false;
  quit_when_written(host_, [&] { ended = true; });
  EXPECT_EQ(ok("plugin:window|is_visible", R"({"label":"main"})"), "false");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ended && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  ASSERT_TRUE(ended);
  // The pages' own clocks: the moment each was asked or answered. A title reaches the view in its
  // own time, maybe after the answer.
  auto moment = [](WebWindow* w, std::string_view word) {
    const std::string prefix = std::string(word) + " ";
    std::string title;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((title = webkit_web_view_get_title(w->view)).rfind(prefix, 0) != 0 &&
           std::chrono::steady_clock::now() < until)
      g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(title.rfind(prefix, 0), 0u) << w->label << ": " << title;
    long long at = 0;
    if (title.size() > word.size())
      std::from_chars(title.data() + word.size() + 1, title.data() + title.size(), at);
    return at;
  };
  EXPECT_GE(moment(dock, "asked"), moment(palette, "answered"));
  gtk_widget_destroy(GTK_WIDGET(palette->window));
  pump();
}

}  // namespace
}  // namespace mirvane::shell
