#include "shell/facilities/dialogs.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

// After gtest: Xlib defines None and Bool as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace mirvane::shell {
namespace {

namespace fs = std::filesystem;

const BoxLook kLook{};  // English, dark

// Runs the main loop until `pred` holds or five seconds pass.
template <typename Pred>
bool pump_until(Pred pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!pred() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return pred();
}

void pump_for(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
}

std::set<std::string> net_wm_state(GtkWidget* w) {
  std::set<std::string> out;
  GdkWindow* gw = gtk_widget_get_window(w);
  if (!gw) return out;
  Display* dpy = GDK_WINDOW_XDISPLAY(gw);
  Atom type;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, GDK_WINDOW_XID(gw), XInternAtom(dpy, "_NET_WM_STATE", False), 0,
                         64, False, XA_ATOM, &type, &format, &n, &after, &data) == Success &&
      data) {
    auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < n; ++i) {
      char* name = XGetAtomName(dpy, atoms[i]);
      out.insert(name);
      XFree(name);
    }
    XFree(data);
  }
  return out;
}

// _NET_FRAME_EXTENTS, what the window manager's frame adds on each side; empty before it says.
std::vector<long> frame_extents(GtkWidget* w) {
  std::vector<long> out;
  GdkWindow* gw = gtk_widget_get_window(w);
  if (!gw) return out;
  Display* dpy = GDK_WINDOW_XDISPLAY(gw);
  Atom type;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, GDK_WINDOW_XID(gw), XInternAtom(dpy, "_NET_FRAME_EXTENTS", False), 0, 4,
                         False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success && data) {
    auto* v = reinterpret_cast<long*>(data);
    out.assign(v, v + n);
    XFree(data);
  }
  return out;
}

// The label of the dialog's button for `response`, or "" without one.
std::string button_label(GtkWidget* dialog, int response) {
  GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
  const gchar* l = b && GTK_IS_BUTTON(b) ? gtk_button_get_label(GTK_BUTTON(b)) : nullptr;
  return l ? l : "";
}

// What a message box says: its text, the primary one.
std::string box_message(GtkWidget* dialog) {
  gchar* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

bool prefers_dark() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark;
}

Window transient_for_xid(GtkWidget* w) {
  GdkWindow* gw = gtk_widget_get_window(w);
  Window parent = 0;
  if (gw) XGetTransientForHint(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw), &parent);
  return parent;
}

Window xid(GtkWidget* w) { return GDK_WINDOW_XID(gtk_widget_get_window(w)); }

// The window manager's stacking order, bottom to top.
std::vector<Window> stacking() {
  Display* dpy = gdk_x11_get_default_xdisplay();
  std::vector<Window> out;
  Atom type;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, DefaultRootWindow(dpy),
                         XInternAtom(dpy, "_NET_CLIENT_LIST_STACKING", False), 0, 1024, False,
                         XA_WINDOW, &type, &format, &n, &after, &data) == Success && data) {
    auto* ids = reinterpret_cast<unsigned long*>(data);
    out.assign(ids, ids + n);
    XFree(data);
  }
  return out;
}

// Whether the window manager stacks `upper` above `lower` (both managed).
bool stacked_above(GtkWidget* upper, GtkWidget* lower) {
  const auto order = stacking();
  auto u = std::find(order.begin(), order.end(), xid(upper));
  auto l = std::find(order.begin(), order.end(), xid(lower));
  return u != order.end() && l != order.end() && u > l;
}

GtkWidget* always_on_top_window() {
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(w);
  gtk_window_set_default_size(GTK_WINDOW(w), 400, 200);
  gtk_window_set_keep_above(GTK_WINDOW(w), TRUE);
  gtk_widget_show(w);
  return w;
}

class Dialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  void SetUp() override {
    parent_ = always_on_top_window();
    other_ = always_on_top_window();
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(parent_) && gtk_widget_get_mapped(other_); }));
  }
  void TearDown() override {
    for (GtkWidget* w : {parent_, other_}) {
      if (!w) continue;
      gtk_widget_destroy(w);
      g_object_unref(w);
    }
    pump_until([] { return !g_main_context_pending(nullptr); });
  }

  GtkWindow* parent() { return GTK_WINDOW(parent_); }

  // The dialog that is transient for the parent, once it is mapped.
  GtkWidget* wait_for_dialog() {
    GtkWidget* found = nullptr;
    pump_until([&] {
      GList* all = gtk_window_list_toplevels();
      for (GList* it = all; it; it = it->next) {
        auto* w = GTK_WINDOW(it->data);
        if (GTK_IS_DIALOG(w) && gtk_window_get_transient_for(w) == parent() &&
            gtk_widget_get_mapped(GTK_WIDGET(w))) {
          found = GTK_WIDGET(w);
        }
      }
      g_list_free(all);
      return found != nullptr;
    });
    return found;
  }

  // Modal to the parent and to no other window of the program (GTK's grab holds in their window
  // group only), and for the window manager a transient of the parent alone (one of the whole
  // window group would be kept above every window of the program), on top as they are, and not
  // a modal one (the window manager's modality would keep the user from the parent itself).
  void expect_modal_to_parent_alone(GtkWidget* dialog) {
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    EXPECT_EQ(gtk_window_group_get_current_grab(gtk_window_get_group(parent())), dialog);
    EXPECT_EQ(gtk_window_group_get_current_grab(gtk_window_get_group(GTK_WINDOW(other_))), nullptr)
        << "the dialog's grab holds another window of the program";
    EXPECT_EQ(transient_for_xid(dialog), xid(parent_));
    EXPECT_TRUE(pump_until([&] { return net_wm_state(dialog).count("_NET_WM_STATE_ABOVE") > 0; }))
        << "the window manager was not asked to keep the dialog above";
    EXPECT_EQ(net_wm_state(dialog).count("_NET_WM_STATE_MODAL"), 0u)
        << "the window manager would hand the dialog its parent's focus";
  }

  GtkWidget* parent_ = nullptr;
  GtkWidget* other_ = nullptr;  // another always-on-top window of the program
};

TEST_F(Dialogs, OpenReturnsAtOnceAndAnswersCancelWithNothing) {
  DialogOptions options;
  options.title = "Pick";
  options.multiple = true;
  options.filters = {{"PNG", {"png"}}, {"Mirvane Config", {"mirvane"}}};
  int calls = 0;
  std::optional<std::vector<fs::path>> got{std::vector<fs::path>{"sentinel"}};
  show_open_dialog(parent(), options, OpenTarget::Files, kLook, [&](auto r) {
    ++calls;
    got = std::move(r);
  });
  EXPECT_EQ(calls, 0);  // no nested loop: nothing has happened yet

  GtkWidget* dialog = wait_for_dialog();
  ASSERT_NE(dialog, nullptr);
  expect_modal_to_parent_alone(dialog);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Pick");

  GSList* filters = gtk_file_chooser_list_filters(chooser);
  ASSERT_EQ(g_slist_length(filters), 2u);
  auto* png = GTK_FILE_FILTER(filters->data);
  EXPECT_STREQ(gtk_file_filter_get_name(png), "PNG");
  for (const char* name : {"a.png", "B.PNG", "c.Png"}) {
    GtkFileFilterInfo info{GTK_FILE_FILTER_DISPLAY_NAME, nullptr, nullptr, name, nullptr};
    EXPECT_TRUE(gtk_file_filter_filter(png, &info)) << name;
  }
  GtkFileFilterInfo other{GTK_FILE_FILTER_DISPLAY_NAME, nullptr, nullptr, "a.png.txt", nullptr};
  EXPECT_FALSE(gtk_file_filter_filter(png, &other));
  g_slist_free(filters);

  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(pump_until([&] { return calls > 0; }));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(got.has_value());
}

TEST_F(Dialogs, FolderPickerSelectsFolders) {
  int calls = 0;
  show_open_dialog(parent(), DialogOptions{}, OpenTarget::Folders, kLook, [&](auto) { ++calls; });
  GtkWidget* dialog = wait_for_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)),
            GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  gtk_widget_destroy(dialog);  // closed without a response: still answered, as cancelled
  ASSERT_TRUE(pump_until([&] { return calls > 0; }));
  EXPECT_EQ(calls, 1);
}

TEST_F(Dialogs, SaveProposesTheNameAndAnswersTheChosenPath) {
  const fs::path dir = fs::temp_directory_path() / ("mirvane-save-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  DialogOptions options;
  options.default_name = "mirvane-config.mirvane";
  options.filters = {{"Mirvane Config", {"mirvane"}}};
  std::optional<fs::path> got;
  int calls = 0;
  show_save_dialog(parent(), options, kLook, [&](auto r) {
    ++calls;
    got = std::move(r);
  });
  GtkWidget* dialog = wait_for_dialog();
  ASSERT_NE(dialog, nullptr);
  expect_modal_to_parent_alone(dialog);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gchar* name = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(name, "mirvane-config.mirvane");
  g_free(name);

  gtk_file_chooser_set_current_folder(chooser, dir.c_str());
  const fs::path want = dir / "mirvane-config.mirvane";
  ASSERT_TRUE(pump_until([&] {
    gchar* f = gtk_file_chooser_get_filename(chooser);
    const bool ok = f && fs::path(f) == want;
    g_free(f);
    return ok;
  }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(pump_until([&] { return calls > 0; }));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, want);
  fs::remove_all(dir);
}

TEST_F(Dialogs, ConfirmIsTrueOnlyForOk) {
  struct Case {
    int response;
    bool want;
  };
  for (const Case c : {Case{GTK_RESPONSE_OK, true}, Case{GTK_RESPONSE_CANCEL, false},
                       Case{GTK_RESPONSE_DELETE_EVENT, false}}) {
    int calls = 0;
    bool got = !c.want;
    show_confirm(parent(), "Mirvane", "Delete it?", kLook, [&](bool ok) {
      ++calls;
      got = ok;
    });
    GtkWidget* dialog = wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    expect_modal_to_parent_alone(dialog);
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    ASSERT_TRUE(pump_until([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, c.want) << c.response;
  }
}

TEST_F(Dialogs, AMessageBoxIsAnsweredOnceEvenWhenItsParentGoesAway) {
  int calls = 0;
  show_message(parent(), "Mirvane", "Saved.", MessageKind::Info, kLook, [&] { ++calls; });
  GtkWidget* dialog = wait_for_dialog();
  ASSERT_NE(dialog, nullptr);
  expect_modal_to_parent_alone(dialog);
  gtk_widget_destroy(parent_);
  g_object_unref(parent_);
  parent_ = nullptr;
  ASSERT_TRUE(pump_until([&] { return calls > 0; }));
  pump_until([] { return !g_main_context_pending(nullptr); });
  EXPECT_EQ(calls, 1);
}

// As the shell takes a page's dialogs away when its web process ends: each one still up is
// answered as cancelled, at once and once; one the user answered is not answered again.
TEST_F(Dialogs, ClosedWithTheirPageTheOpenOnesAreAnsweredAsCancelledOnce) {
  PageDialogs page;
  int told = 0;
  page.add(show_message(parent(), "Mirvane", "Saved.", MessageKind::Info, kLook, [&] { ++told; }));
  GtkWidget* box = wait_for_dialog();
  ASSERT_NE(box, nullptr);
  gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  ASSERT_TRUE(pump_until([&] { return told > 0; }));

  int saves = 0, questions = 0;
  std::optional<fs::path> saved{"sentinel"};
  bool answer = true;
  DialogOptions options;
  options.default_name = "palette.png";
  page.add(show_save_dialog(parent(), options, kLook, [&](auto r) {
    ++saves;
    saved = std::move(r);
  }));
  OpenDialog question = show_confirm(parent(), "Mirvane", "Delete it?", kLook, [&](bool ok) {
    ++questions;
    answer = ok;
  });
  page.add(question);
  EXPECT_EQ(page.open_count(), 2u);  // the message box, answered, is forgotten
  EXPECT_TRUE(question.open());

  page.close_all();
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(saved.has_value());
  EXPECT_EQ(questions, 1);
  EXPECT_FALSE(answer);
  EXPECT_FALSE(question.open());
  EXPECT_EQ(page.open_count(), 0u);
  GList* all = gtk_window_list_toplevels();
  for (GList* it = all; it; it = it->next)
    EXPECT_FALSE(GTK_IS_DIALOG(it->data) && gtk_window_get_transient_for(GTK_WINDOW(it->data)) == parent())
        << "a dialog of the page is still up";
  g_list_free(all);

  question.close();
  page.close_all();
  pump_until([] { return !g_main_context_pending(nullptr); });
  EXPECT_EQ(told, 1);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(questions, 1);
}

// Each kind of box and chooser in each language: its buttons and, where the caller gives none,
// its title in the settings' language, GTK's dark variant under the dark theme and its light one
// under the light theme, and a title bar with no maximise or minimise button.
TEST_F(Dialogs, EveryBoxSpeaksTheSettingsLanguageInTheThemeWithACloseButtonAlone) {
  enum class Kind { Message, Confirm, Open, Folder, Save };
  struct Expect {
    int response;
    std::string_view BoxTexts::*label;
  };
  struct Case {
    Kind kind;
    std::vector<Expect> buttons;
    std::string_view BoxTexts::*title;  // null: the caller's title
  };
  const std::vector<Case> cases = {
      {Kind::Message, {{GTK_RESPONSE_OK, &BoxTexts::ok}}, nullptr},
      {Kind::Confirm, {{GTK_RESPONSE_OK, &BoxTexts::ok}, {GTK_RESPONSE_CANCEL, &BoxTexts::cancel}}, nullptr},
      {Kind::Open, {{GTK_RESPONSE_ACCEPT, &BoxTexts::open}, {GTK_RESPONSE_CANCEL, &BoxTexts::cancel}}, &BoxTexts::open_title},
      {Kind::Folder, {{GTK_RESPONSE_ACCEPT, &BoxTexts::select}, {GTK_RESPONSE_CANCEL, &BoxTexts::cancel}}, &BoxTexts::folder_title},
      {Kind::Save, {{GTK_RESPONSE_ACCEPT, &BoxTexts::save}, {GTK_RESPONSE_CANCEL, &BoxTexts::cancel}}, &BoxTexts::save_title},
  };
  for (const BoxLook& look : {BoxLook{"es", true}, BoxLook{"ja", false}, BoxLook{"en", true}}) {
    const BoxTexts& t = box_texts(look.language);
    for (const Case& c : cases) {
      SCOPED_TRACE(look.language + " " + std::to_string(static_cast<int>(c.kind)));
      int calls = 0;
      switch (c.kind) {
        case Kind::Message: show_message(parent(), "Mirvane", "Saved.", MessageKind::Info, look, [&] { ++calls; }); break;
        case Kind::Confirm: show_confirm(parent(), "Mirvane", "Delete it?", look, [&](bool) { ++calls; }); break;
        case Kind::Open: show_open_dialog(parent(), {}, OpenTarget::Files, look, [&](auto) { ++calls; }); break;
        case Kind::Folder: show_open_dialog(parent(), {}, OpenTarget::Folders, look, [&](auto) { ++calls; }); break;
        case Kind::Save: show_save_dialog(parent(), {}, look, [&](auto) { ++calls; }); break;
      }
      GtkWidget* dialog = wait_for_dialog();
      ASSERT_NE(dialog, nullptr);
      for (const Expect& e : c.buttons) EXPECT_EQ(button_label(dialog, e.response), t.*e.label);
      EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(dialog)), c.title ? t.*c.title : "Mirvane");
      EXPECT_EQ(prefers_dark(), look.dark);
      // Its own title bar, with the title and a close button alone, and no frame of the window
      // manager's around it (whose buttons it does not choose).
      GtkWidget* bar = gtk_window_get_titlebar(GTK_WINDOW(dialog));
      ASSERT_TRUE(bar && GTK_IS_HEADER_BAR(bar));
      EXPECT_STREQ(gtk_header_bar_get_title(GTK_HEADER_BAR(bar)), gtk_window_get_title(GTK_WINDOW(dialog)));
      EXPECT_STREQ(gtk_header_bar_get_decoration_layout(GTK_HEADER_BAR(bar)), ":close");
      EXPECT_TRUE(pump_until([&] { return frame_extents(dialog) == std::vector<long>{0, 0, 0, 0}; }))
          << "the window manager framed the box";
      gtk_widget_destroy(dialog);
      ASSERT_TRUE(pump_until([&] { return calls > 0; }));
    }
  }
}

// A save over a file that exists asks first, in a box of the settings' language: Cancel leaves
// the chooser up and answers nothing, Replace answers the chooser with the file.
TEST_F(Dialogs, ASaveOverAFileAsksInTheSettingsLanguageBeforeReplacingIt) {
  const fs::path dir = fs::temp_directory_path() / ("mirvane-replace-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path there = dir / "paleta.png";
  { std::ofstream(there) << "old"; }
  const BoxLook look{"es", true};
  DialogOptions options;
  options.default_name = "paleta.png";
  std::optional<fs::path> got;
  int calls = 0;
  show_save_dialog(parent(), options, look, [&](auto r) {
    ++calls;
    got = std::move(r);
  });
  GtkWidget* chooser = wait_for_dialog();
  ASSERT_NE(chooser, nullptr);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), dir.c_str());
  ASSERT_TRUE(pump_until([&] {
    gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    const bool ok = f && fs::path(f) == there;
    g_free(f);
    return ok;
  }));
  // The question over the chooser.
  const auto question = [&]() -> GtkWidget* {
    GtkWidget* found = nullptr;
    pump_until([&] {
      GList* all = gtk_window_list_toplevels();
      for (GList* it = all; it; it = it->next)
        if (GTK_IS_MESSAGE_DIALOG(it->data) && gtk_window_get_transient_for(GTK_WINDOW(it->data)) == GTK_WINDOW(chooser) &&
            gtk_widget_get_mapped(GTK_WIDGET(it->data)))
          found = GTK_WIDGET(it->data);
      g_list_free(all);
      return found != nullptr;
    });
    return found;
  };
  for (int answer : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK}) {
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    GtkWidget* box = question();
    ASSERT_NE(box, nullptr) << "no question before replacing";
    EXPECT_EQ(box_message(box), replace_question("es", "paleta.png"));
    EXPECT_EQ(button_label(box, GTK_RESPONSE_OK), "_Reemplazar");
    EXPECT_EQ(button_label(box, GTK_RESPONSE_CANCEL), "_Cancelar");
    gtk_dialog_response(GTK_DIALOG(box), answer);
    if (answer == GTK_RESPONSE_CANCEL) {
      ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_mapped(box) || !GTK_IS_WIDGET(box); }));
      EXPECT_EQ(calls, 0) << "a cancelled replace answered the chooser";
      EXPECT_TRUE(gtk_widget_get_mapped(chooser));
    }
  }
  ASSERT_TRUE(pump_until([&] { return calls > 0; }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got, there);
  fs::remove_all(dir);
}

TEST_F(Dialogs, TheBoxStaysAboveItsParentAndAWindowOpenedWhileItIsUpComesUpAboveIt) {
  int calls = 0;
  show_message(parent(), "Mirvane", "Exported.", MessageKind::Info, kLook, [&] { ++calls; });
  GtkWidget* dialog = wait_for_dialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(pump_until([&] { return stacked_above(dialog, parent_); }));
  // As a click raises its parent: the box comes along.
  gdk_window_raise(gtk_widget_get_window(parent_));
  pump_for(300);  // the window manager's answer, if any
  EXPECT_TRUE(stacked_above(dialog, parent_));
  // A window the user opens meanwhile (the notes, from the dock) is not hidden under the box.
  GtkWidget* later = always_on_top_window();
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(later); }));
  EXPECT_TRUE(pump_until([&] { return stacked_above(later, dialog); }));
  gtk_widget_destroy(later);
  g_object_unref(later);
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  ASSERT_TRUE(pump_until([&] { return calls > 0; }));
}

// A kind of box, shown over the parent with `done` for its answer.
struct BoxKind {
  const char* name;
  std::function<OpenDialog(std::function<void()>)> show;
};

// A window of another program, in front with the focus, as the drawing program is when a chooser
// has just closed (the window manager hands the focus back to it).
class ForeignWindow {
 public:
  ForeignWindow() : dpy_(XOpenDisplay(nullptr)) {
    if (!dpy_) return;
    window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 300, 300, 300, 200, 0, 0, 0);
    XSelectInput(dpy_, window_, FocusChangeMask);
    XMapWindow(dpy_, window_);
    XSync(dpy_, False);
  }
  ~ForeignWindow() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  // Asks the window manager for it, as a taskbar would, until X has the focus in it.
  bool take_focus() {
    if (!dpy_) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = window_;
      e.xclient.message_type = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
      e.xclient.format = 32;
      e.xclient.data.l[0] = 2;
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(dpy_, DefaultRootWindow(dpy_), False,
                 SubstructureRedirectMask | SubstructureNotifyMask, &e);
      XSync(dpy_, False);
      g_usleep(50000);
      if (has_focus()) return true;
    }
    return false;
  }
  bool has_focus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    return focus == window_;
  }

 private:
  Display* dpy_;
  Window window_ = 0;
};

TEST_F(Dialogs, EveryBoxTakesTheFocusWhenItComesUpWhereverItWas) {
  ForeignWindow drawing;
  const BoxKind kinds[] = {
      {"message", [&](auto done) {
         return show_message(parent(), "Mirvane", "Imported.", MessageKind::Info, kLook, done);
       }},
      {"question", [&](auto done) {
         return show_confirm(parent(), "Mirvane", "Delete it?", kLook, [done](bool) { done(); });
       }},
      {"save chooser", [&](auto done) {
         return show_save_dialog(parent(), DialogOptions{}, kLook, [done](auto) { done(); });
       }},
  };
  for (const BoxKind& k : kinds) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(drawing.take_focus());
    int calls = 0;
    k.show([&] { ++calls; });
    GtkWidget* dialog = wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(pump_until([&] { return gtk_window_is_active(GTK_WINDOW(dialog)) == TRUE; }))
        << "the box came up without the focus";
    EXPECT_FALSE(drawing.has_focus());
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(pump_until([&] { return calls > 0; }));
  }
}

bool intersect(const GdkRectangle& a, const GdkRectangle& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

GdkRectangle frame_of(GtkWidget* w) {
  GdkRectangle r{};
  gdk_window_get_frame_extents(gtk_widget_get_window(w), &r);
  return r;
}

TEST_F(Dialogs, BoxesAndChoosersComeUpClearOfTheDock) {
  // The parent in the top left corner, and the dock across it where every box would be centred.
  gtk_window_move(parent(), 0, 0);
  gtk_window_move(GTK_WINDOW(other_), 0, 60);
  gtk_window_resize(GTK_WINDOW(other_), 600, 100);
  ASSERT_TRUE(pump_until([&] {
    const GdkRectangle p = frame_of(parent_), d = frame_of(other_);
    return p.x == 0 && p.y == 0 && d.y == 60 && d.width >= 600;
  })) << frame_of(parent_).x << "," << frame_of(parent_).y << " " << frame_of(other_).x << "," << frame_of(other_).y << " " << frame_of(other_).width;
  keep_boxes_off(GTK_WINDOW(other_));
  GdkRectangle screen{};
  gdk_monitor_get_workarea(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
  const BoxKind kinds[] = {
      {"message", [&](auto done) {
         return show_message(parent(), "Mirvane", "Exported.", MessageKind::Info, kLook, done);
       }},
      {"open chooser", [&](auto done) {
         return show_open_dialog(parent(), DialogOptions{}, OpenTarget::Files, kLook,
                                 [done](auto) { done(); });
       }},
  };
  for (const BoxKind& k : kinds) {
    SCOPED_TRACE(k.name);
    int calls = 0;
    k.show([&] { ++calls; });
    GtkWidget* dialog = wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    pump_for(300);  // settled where the window manager put it
    const GdkRectangle box = frame_of(dialog), dock = frame_of(other_);
    EXPECT_FALSE(intersect(box, dock)) << "dock " << dock.x << "," << dock.y << " " << dock.width << "x" << dock.height << " box " << box.x << "," << box.y << " " << box.width
                                       << "x" << box.height;
    EXPECT_GE(box.y, screen.y);
    EXPECT_LE(box.y + box.height, screen.y + screen.height) << "the box runs off the screen";
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(pump_until([&] { return calls > 0; }));
  }
}

}  // namespace
}  // namespace mirvane::shell
