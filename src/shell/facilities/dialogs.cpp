#include "shell/facilities/dialogs.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "shell/portable/geometry.h"

// Last: Xlib's macros clash with names in the headers above.
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace mirvane::shell {
namespace {

// Between a box and the dock it keeps clear of (logical pixels).
constexpr int kBoxGap = 4;

// One dialog's pending completion. Freed with the dialog; `finish` runs the callback once, on
// the response or, when the dialog goes away without one (its parent was destroyed), then.
// `slot` is what the dialog's OpenDialog handles see: emptied as the completion runs, so a close
// asked for from inside `finish`, or later, does nothing.
struct Pending {
  std::function<void(GtkDialog*, int)> finish;
  std::shared_ptr<GtkWidget*> slot;
  bool done = false;

  void settle(GtkDialog* dialog, int response) {
    done = true;
    *slot = nullptr;
    finish(dialog, response);
  }
};

void on_response(GtkDialog* dialog, int response, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  if (p->done) return;
  p->settle(dialog, response);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_destroy(GtkWidget* dialog, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  if (p->done) return;
  p->settle(GTK_DIALOG(dialog), GTK_RESPONSE_NONE);
}

void free_pending(gpointer data, GClosure*) { delete static_cast<Pending*>(data); }

// The window group whose grab makes `dialog` modal: its parent's own group (made for it the first
// time; GTK's default group holds every window of the program, and a grab there would freeze them
// all), or one of its own when it has no parent. The windows hold the group.
void group_with_parent(GtkWindow* dialog, GtkWindow* parent) {
  GtkWindowGroup* group = nullptr;
  if (parent && gtk_window_has_group(parent)) {
    group = GTK_WINDOW_GROUP(g_object_ref(gtk_window_get_group(parent)));
  } else {
    group = gtk_window_group_new();
    if (parent) gtk_window_group_add_window(group, parent);
  }
  gtk_window_group_add_window(group, dialog);
  g_object_unref(group);
}

// The windows no box may cover (the dock), each listed until it is destroyed.
std::vector<GtkWindow*>& kept_clear() {
  static auto* windows = new std::vector<GtkWindow*>();
  return *windows;
}

// What GTK's own frame (its resize borders, a shadow) adds on each side of the window it draws:
// the window that X maps is that much larger than the one GTK positions.
struct Margins {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// GTK names its shadow for a compositing manager; without one there is no shadow, only resize
// borders, as wide on every side (the width GTK adds to the window's own).
Margins own_frame(GtkWindow* dialog, GdkWindow* gw) {
  int width = 0, height = 0;
  gtk_window_get_size(dialog, &width, &height);
  const int border = std::max(0, (gdk_window_get_width(gw) - width) / 2);
  Margins m{border, border, border, border};
  Display* dpy = GDK_WINDOW_XDISPLAY(gw);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, GDK_WINDOW_XID(gw), XInternAtom(dpy, "_GTK_FRAME_EXTENTS", False), 0,
                         4, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
      data) {
    if (n == 4 && format == 32) {
      auto* v = reinterpret_cast<long*>(data);
      m = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
           static_cast<int>(v[3])};
    }
    XFree(data);
  }
  return m;
}

// Over the dock, a box would hide the buttons the user works with while it is up, and a click on
// the dock would land in the box. Before the box is mapped: it comes up where it stays.
void place_clear_of_the_dock(GtkWindow* dialog) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(dialog));
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return;
  std::vector<Rect> keep_off;
  for (GtkWindow* w : kept_clear()) {
    GdkWindow* kw = gtk_widget_get_window(GTK_WIDGET(w));
    if (!kw || !gtk_widget_get_mapped(GTK_WIDGET(w))) continue;
    GdkRectangle r{};
    gdk_window_get_frame_extents(kw, &r);
    keep_off.push_back({r.x, r.y, r.width, r.height});
  }
  if (keep_off.empty()) return;
  const Margins m = own_frame(dialog, gw);
  int x = 0, y = 0;
  gtk_window_get_position(dialog, &x, &y);
  const Rect box{x - m.left, y - m.top, gdk_window_get_width(gw), gdk_window_get_height(gw)};
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(gdk_window_get_display(gw),
                                                         box.x + box.width / 2, box.y + box.height / 2);
  if (!monitor) return;
  GdkRectangle work{};
  gdk_monitor_get_workarea(monitor, &work);
  Size least{box.width, box.height};
  if (gtk_window_get_resizable(dialog)) {
    GtkRequisition smallest{};
    gtk_widget_get_preferred_size(GTK_WIDGET(dialog), &smallest, nullptr);
    least = {std::min(box.width, smallest.width), std::min(box.height, smallest.height)};
  }
  const Rect to = place_box_clear_of(box, least, keep_off, {work.x, work.y, work.width, work.height},
                                     kBoxGap);
  if (to == box) return;
  if (to.width != box.width || to.height != box.height) {
    int width = 0, height = 0;
    gtk_window_get_size(dialog, &width, &height);
    gtk_window_resize(dialog, width - (box.width - to.width), height - (box.height - to.height));
  }
  gtk_window_move(dialog, to.x + m.left, to.y + m.top);
}

// Asked once the box is on screen, with the server's time: the focus a box asks for as it maps
// is refused by a window manager that gives a new transient the focus only while its parent has
// it (openbox), and the parent rarely has it after a chooser (the focus goes back to the program
// that had it before ours).
gboolean activate_once_mapped(GtkWidget* dialog, GdkEvent*, gpointer) {
  g_signal_handlers_disconnect_by_func(dialog, reinterpret_cast<gpointer>(&activate_once_mapped),
                                       nullptr);
  GdkWindow* gw = gtk_widget_get_window(dialog);
  gtk_window_present_with_time(GTK_WINDOW(dialog), gw && GDK_IS_X11_WINDOW(gw)
                                                       ? gdk_x11_get_server_time(gw)
                                                       : GDK_CURRENT_TIME);
  return FALSE;
}

// The modality to its parent is GTK's grab (group_with_parent). A window manager told that the
// box is modal hands it the focus its parent is given (openbox): the user could no longer reach
// the parent itself, to close it with Alt+F4 or raise it with a click.
void not_modal_to_the_window_manager(GtkWindow* dialog) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(dialog));
  if (gw) gdk_window_set_modal_hint(gw, FALSE);
}

// The box's own title bar, drawn by GTK in the program's theme, with its title and a close
// button alone: a box is moved, answered or closed (a chooser also resized), never maximised or
// minimised. The window manager's title bar would keep its own colours under the dark theme,
// and openbox gives every dialog its minimise and maximise buttons whatever the window asks for
// (it reads no Motif hint that takes them away). Before the dialog is realized.
void title_bar_of_its_own(GtkWindow* dialog) {
  GtkWidget* bar = gtk_header_bar_new();
  auto* header = GTK_HEADER_BAR(bar);
  gtk_header_bar_set_title(header, gtk_window_get_title(dialog));
  gtk_header_bar_set_show_close_button(header, TRUE);
  gtk_header_bar_set_decoration_layout(header, ":close");
  gtk_widget_show(bar);
  gtk_window_set_titlebar(dialog, bar);
}

// For a window manager that draws a frame all the same: nothing but move, close and (a chooser)
// resize. Listed rather than taken from "all", which openbox reads as all of them.
void only_move_and_close(GtkWindow* dialog) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(dialog));
  if (!gw) return;
  const int resize = GTK_IS_FILE_CHOOSER(dialog) ? GDK_FUNC_RESIZE : 0;
  gdk_window_set_functions(gw, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE | resize));
}

// Shows `dialog` without a nested loop: modal to its parent alone (every other window of the
// program keeps working), kept above its parent and on top as the program's windows are (a
// window opened while it is up comes up above it), clear of the dock, and with the focus.
OpenDialog run_async(GtkWidget* dialog, GtkWindow* parent,
                     std::function<void(GtkDialog*, int)> finish) {
  auto* window = GTK_WINDOW(dialog);
  if (parent) {
    gtk_window_set_transient_for(window, parent);
    gtk_window_set_destroy_with_parent(window, TRUE);
  }
  gtk_window_set_position(window, parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  group_with_parent(window, parent);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_keep_above(window, TRUE);
  title_bar_of_its_own(window);
  auto slot = std::make_shared<GtkWidget*>(dialog);
  auto* p = new Pending{std::move(finish), slot};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), p);
  g_signal_connect_data(dialog, "destroy", G_CALLBACK(on_destroy), p, free_pending,
                        GConnectFlags(0));
  gtk_widget_realize(dialog);
  not_modal_to_the_window_manager(window);
  only_move_and_close(window);
  place_clear_of_the_dock(window);
  g_signal_connect(dialog, "map-event", G_CALLBACK(activate_once_mapped), nullptr);
  gtk_window_present(window);
  return OpenDialog(std::move(slot));
}

// A text of the box table as GTK takes it.
std::string text(std::string_view t) { return std::string(t); }

// "*.[pP][nN][gG]": GTK 3 file-filter patterns are case-sensitive.
std::string any_case_pattern(const std::string& extension) {
  std::string out = "*.";
  for (unsigned char c : extension) {
    if (g_ascii_isalpha(c)) {
      out += '[';
      out += static_cast<char>(g_ascii_tolower(c));
      out += static_cast<char>(g_ascii_toupper(c));
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      out += '[';
      out += static_cast<char>(c);
      out += ']';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      if (ext == "*") {
        gtk_file_filter_add_pattern(filter, "*");
      } else {
        gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

std::vector<std::filesystem::path> chosen_files(GtkFileChooser* chooser) {
  std::vector<std::filesystem::path> out;
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* it = names; it; it = it->next) {
    out.emplace_back(static_cast<char*>(it->data));
    g_free(it->data);
  }
  g_slist_free(names);
  return out;
}

std::string title_or(const std::string& title, std::string_view fallback) {
  return title.empty() ? text(fallback) : title;
}

GtkWidget* message_box(GtkWindow* parent, const std::string& title, const std::string& message,
                       GtkMessageType type) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                             GTK_BUTTONS_NONE, "%s", message.c_str());
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  return dialog;
}

// A question with Cancel and `ok`, in the order GTK's own box has them.
OpenDialog ask(GtkWindow* parent, const std::string& title, const std::string& message,
               const BoxLook& look, std::string_view ok, std::function<void(bool)> done) {
  apply_box_theme(look);
  GtkWidget* dialog = message_box(parent, title, message, GTK_MESSAGE_QUESTION);
  gtk_dialog_add_button(GTK_DIALOG(dialog), text(box_texts(look.language).cancel).c_str(),
                        GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), text(ok).c_str(), GTK_RESPONSE_OK);
  return run_async(dialog, parent, [done = std::move(done)](GtkDialog*, int response) {
    done(response == GTK_RESPONSE_OK);
  });
}

// The question before a save replaces a file, asked in a box of our own in the settings'
// language (GTK's own box speaks the system's). The chooser stays up while it is asked; Replace
// answers the chooser with the file, Cancel leaves the chooser to choose again.
struct Replacing {
  BoxLook look;
  std::string confirmed;  // the path the user agreed to replace
  bool asking = false;
  GtkWidget* chooser = nullptr;  // weak: null once the chooser has gone
};

GtkFileChooserConfirmation on_confirm_overwrite(GtkFileChooser* chooser, gpointer data) {
  auto& r = *static_cast<std::shared_ptr<Replacing>*>(data);
  gchar* chosen = gtk_file_chooser_get_filename(chooser);
  const std::string path = chosen ? chosen : "";
  g_free(chosen);
  if (path.empty()) return GTK_FILE_CHOOSER_CONFIRMATION_SELECT_AGAIN;
  if (path == r->confirmed) return GTK_FILE_CHOOSER_CONFIRMATION_ACCEPT_FILENAME;
  if (r->asking) return GTK_FILE_CHOOSER_CONFIRMATION_SELECT_AGAIN;
  r->asking = true;
  gchar* base = g_path_get_basename(path.c_str());
  const std::string question = replace_question(r->look.language, base);
  g_free(base);
  auto* window = GTK_WINDOW(chooser);
  const gchar* title = gtk_window_get_title(window);
  ask(window, title ? title : "", question, r->look, box_texts(r->look.language).replace,
      [r, path](bool yes) {
        r->asking = false;
        if (!yes || !r->chooser) return;
        r->confirmed = path;
        gtk_dialog_response(GTK_DIALOG(r->chooser), GTK_RESPONSE_ACCEPT);
      });
  return GTK_FILE_CHOOSER_CONFIRMATION_SELECT_AGAIN;
}

void ask_before_replacing(GtkWidget* dialog, const BoxLook& look) {
  auto r = std::make_shared<Replacing>();
  r->look = look;
  r->chooser = dialog;
  g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&r->chooser));
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
  g_signal_connect_data(dialog, "confirm-overwrite", G_CALLBACK(on_confirm_overwrite),
                        new std::shared_ptr<Replacing>(std::move(r)),
                        [](gpointer data, GClosure*) {
                          auto* held = static_cast<std::shared_ptr<Replacing>*>(data);
                          if ((*held)->chooser)
                            g_object_remove_weak_pointer(
                                G_OBJECT((*held)->chooser),
                                reinterpret_cast<gpointer*>(&(*held)->chooser));
                          (*held)->chooser = nullptr;
                          delete held;
                        },
                        GConnectFlags(0));
}

}  // namespace

void keep_boxes_off(GtkWindow* window) {
  kept_clear().push_back(window);
  g_object_weak_ref(
      G_OBJECT(window),
      [](gpointer, GObject* gone) { std::erase(kept_clear(), reinterpret_cast<GtkWindow*>(gone)); },
      nullptr);
}

void apply_box_theme(const BoxLook& look) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  gboolean dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  if (!dark != !look.dark)
    g_object_set(settings, "gtk-application-prefer-dark-theme", look.dark ? TRUE : FALSE, nullptr);
}

// Destroying the dialog runs its completion as a dialog whose parent went: no response, which
// every kind answers as Cancel.
void OpenDialog::close() const {
  if (open()) gtk_widget_destroy(*dialog_);
}

void PageDialogs::add(OpenDialog dialog) {
  std::erase_if(dialogs_, [](const OpenDialog& d) { return !d.open(); });
  if (dialog.open()) dialogs_.push_back(std::move(dialog));
}

// Taken out first: each `done` runs inside close(), and one that adds a dialog must not change
// the list being walked.
void PageDialogs::close_all() {
  std::vector<OpenDialog> closing;
  closing.swap(dialogs_);
  for (const OpenDialog& d : closing) d.close();
}

std::size_t PageDialogs::open_count() const {
  return static_cast<std::size_t>(
      std::count_if(dialogs_.begin(), dialogs_.end(), [](const OpenDialog& d) { return d.open(); }));
}

OpenDialog show_open_dialog(GtkWindow* parent, const DialogOptions& options, OpenTarget target,
                            const BoxLook& look, OpenDone done) {
  const bool folders = target == OpenTarget::Folders;
  const BoxTexts& t = box_texts(look.language);
  apply_box_theme(look);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      title_or(options.title, folders ? t.folder_title : t.open_title).c_str(), parent,
      folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      text(t.cancel).c_str(), GTK_RESPONSE_CANCEL, text(folders ? t.select : t.open).c_str(),
      GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  if (!folders) add_filters(chooser, options.filters);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  return run_async(dialog, parent, [done = std::move(done)](GtkDialog* d, int response) {
    if (response != GTK_RESPONSE_ACCEPT) return done(std::nullopt);
    auto files = chosen_files(GTK_FILE_CHOOSER(d));
    if (files.empty()) return done(std::nullopt);
    done(std::move(files));
  });
}

OpenDialog show_save_dialog(GtkWindow* parent, const DialogOptions& options, const BoxLook& look,
                            SaveDone done) {
  const BoxTexts& t = box_texts(look.language);
  apply_box_theme(look);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      title_or(options.title, t.save_title).c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE,
      text(t.cancel).c_str(), GTK_RESPONSE_CANCEL, text(t.save).c_str(), GTK_RESPONSE_ACCEPT,
      nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  ask_before_replacing(dialog, look);
  add_filters(chooser, options.filters);
  if (!options.default_name.empty()) {
    gtk_file_chooser_set_current_name(chooser, options.default_name.c_str());
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  return run_async(dialog, parent, [done = std::move(done)](GtkDialog* d, int response) {
    if (response != GTK_RESPONSE_ACCEPT) return done(std::nullopt);
    char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
    if (!name) return done(std::nullopt);
    std::filesystem::path path(name);
    g_free(name);
    done(std::move(path));
  });
}

OpenDialog show_message(GtkWindow* parent, const std::string& title, const std::string& message,
                        MessageKind kind, const BoxLook& look, std::function<void()> done) {
  const GtkMessageType type = kind == MessageKind::Error     ? GTK_MESSAGE_ERROR
                              : kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                                                             : GTK_MESSAGE_INFO;
  apply_box_theme(look);
  GtkWidget* dialog = message_box(parent, title, message, type);
  gtk_dialog_add_button(GTK_DIALOG(dialog), text(box_texts(look.language).ok).c_str(),
                        GTK_RESPONSE_OK);
  return run_async(dialog, parent, [done = std::move(done)](GtkDialog*, int) { done(); });
}

OpenDialog show_confirm(GtkWindow* parent, const std::string& title, const std::string& message,
                        const BoxLook& look, std::function<void(bool)> done) {
  return ask(parent, title, message, look, box_texts(look.language).ok, std::move(done));
}

}  // namespace mirvane::shell
