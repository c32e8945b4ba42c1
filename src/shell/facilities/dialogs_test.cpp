#include "shell/facilities/dialogs.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

// After gtest: Xlib defines None and Bool as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <chrono>
#include <set>

namespace mirvane::shell {
namespace {

namespace fs = std::filesystem;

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

Window transient_for_xid(GtkWidget* w) {
  GdkWindow* gw = gtk_widget_get_window(w);
  Window parent = 0;
  if (gw) XGetTransientForHint(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw), &parent);
  return parent;
}

class Dialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  void SetUp() override {
    parent_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(parent_);
    gtk_window_set_default_size(GTK_WINDOW(parent_), 400, 200);
    gtk_window_set_keep_above(GTK_WINDOW(parent_), TRUE);
    gtk_widget_show(parent_);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(parent_); }));
  }
  void TearDown() override {
    if (parent_) {
      gtk_widget_destroy(parent_);
      g_object_unref(parent_);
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

  // Transient for the parent on the X side too, modal, and raised above always-on-top windows.
  void expect_above_parent(GtkWidget* dialog) {
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    EXPECT_EQ(transient_for_xid(dialog), GDK_WINDOW_XID(gtk_widget_get_window(parent_)));
    EXPECT_TRUE(pump_until([&] { return net_wm_state(dialog).count("_NET_WM_STATE_ABOVE") > 0; }))
        << "the window manager was not asked to keep the dialog above";
  }

  GtkWidget* parent_ = nullptr;
};

TEST_F(Dialogs, OpenReturnsAtOnceAndAnswersCancelWithNothing) {
  DialogOptions options;
  options.title = "Pick";
  options.multiple = true;
  options.filters = {{"PNG", {"png"}}, {"Mirvane Config", {"mirvane"}}};
  int calls = 0;
  std::optional<std::vector<fs::path>> got{std::vector<fs::path>{"sentinel"}};
  show_open_dialog(parent(), options, OpenTarget::Files, [&](auto r) {
    ++calls;
    got = std::move(r);
  });
  EXPECT_EQ(calls, 0);  // no nested loop: nothing has happened yet

  GtkWidget* dialog = wait_for_dialog();
  ASSERT_NE(dialog, nullptr);
  expect_above_parent(dialog);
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
  show_open_dialog(parent(), DialogOptions{}, OpenTarget::Folders, [&](auto) { ++calls; });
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
  show_save_dialog(parent(), options, [&](auto r) {
    ++calls;
    got = std::move(r);
  });
  GtkWidget* dialog = wait_for_dialog();
  ASSERT_NE(dialog, nullptr);
  expect_above_parent(dialog);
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
    show_confirm(parent(), "Mirvane", "Delete it?", [&](bool ok) {
      ++calls;
      got = ok;
    });
    GtkWidget* dialog = wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    expect_above_parent(dialog);
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    ASSERT_TRUE(pump_until([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, c.want) << c.response;
  }
}

TEST_F(Dialogs, AMessageBoxIsAnsweredOnceEvenWhenItsParentGoesAway) {
  int calls = 0;
  show_message(parent(), "Mirvane", "Saved.", MessageKind::Info, [&] { ++calls; });
  GtkWidget* dialog = wait_for_dialog();
  ASSERT_NE(dialog, nullptr);
  expect_above_parent(dialog);
  gtk_widget_destroy(parent_);
  g_object_unref(parent_);
  parent_ = nullptr;
  ASSERT_TRUE(pump_until([&] { return calls > 0; }));
  pump_until([] { return !g_main_context_pending(nullptr); });
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace mirvane::shell
