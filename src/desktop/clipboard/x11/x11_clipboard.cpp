#include "desktop/clipboard/x11/x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <poll.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "desktop/x11/error_trap.h"

namespace mirvane::desktop::clipboard {
namespace {

using Clock = std::chrono::steady_clock;

// A selection larger than this is not a file list or a text anyone pastes; refusing it keeps a
// misbehaving owner from filling our memory through INCR.
constexpr std::size_t kMaxSelectionBytes = 64u << 20;

Error open_failed() { return make_error(std::string(kOpenFailedText)); }

// ---- writing through GTK ----------------------------------------------------------------

bool on_gtk_main_thread() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display) && g_main_context_is_owner(g_main_context_default());
}

struct OwnedContent {
  bool is_text = false;
  std::string text;
  std::vector<ClipboardOffer> offers;
};

void serve(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
  const auto* content = static_cast<const OwnedContent*>(data);
  if (content->is_text) {
    gtk_selection_data_set_text(selection, content->text.data(),
                                static_cast<gint>(content->text.size()));
    return;
  }
  if (info >= content->offers.size()) return;
  const ClipboardOffer& offer = content->offers[info];
  gtk_selection_data_set(selection, gdk_atom_intern(offer.target.c_str(), FALSE), 8,
                         reinterpret_cast<const guchar*>(offer.bytes.data()),
                         static_cast<gint>(offer.bytes.size()));
}

void release(GtkClipboard*, gpointer data) { delete static_cast<OwnedContent*>(data); }

Result<void> take_clipboard(OwnedContent* content, const GtkTargetEntry* targets, guint n) {
  GtkClipboard* clipboard =
      gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
  if (!gtk_clipboard_set_with_data(clipboard, targets, n, &serve, &release, content)) {
    // GTK ignores the callbacks when it fails, so the content is still ours to free.
    delete content;
    return make_error(std::string(kSetFailedText));
  }
  return {};
}

// ---- reading from an owner in this process ----------------------------------------------

// True when a widget of ours owns the clipboard. GDK also knows windows of other clients it
// once dealt with (paste requestors), and the server hands their ids out again to new clients,
// so a window GDK knows is not enough: it must carry one of our widgets.
bool owned_by_this_process() {
  GdkWindow* owner =
      gdk_selection_owner_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
  if (!owner || gdk_window_get_window_type(owner) == GDK_WINDOW_FOREIGN) return false;
  gpointer widget = nullptr;
  gdk_window_get_user_data(owner, &widget);
  return widget != nullptr;
}

// GTK answers a request synchronously when the owner is a window of this process; the request
// is shared with the callback all the same, so an answer that came late would find it alive.
struct LocalRequest {
  int refs = 2;
  bool done = false;
  std::vector<std::string> targets;
  std::optional<std::string> bytes;
  static void drop(LocalRequest* r) {
    if (--r->refs == 0) delete r;
  }
};

Result<std::optional<ClipboardOffer>> read_local(std::span<const std::string_view> wanted) {
  GtkClipboard* clipboard =
      gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
  auto* list = new LocalRequest;
  gtk_clipboard_request_targets(
      clipboard,
      [](GtkClipboard*, GdkAtom* atoms, gint n, gpointer data) {
        auto* r = static_cast<LocalRequest*>(data);
        for (gint i = 0; i < n; ++i) {
          gchar* name = gdk_atom_name(atoms[i]);
          r->targets.emplace_back(name);
          g_free(name);
        }
        r->done = true;
        LocalRequest::drop(r);
      },
      list);
  const bool listed = list->done;
  std::vector<std::string> offered = list->targets;
  LocalRequest::drop(list);
  if (!listed) return open_failed();

  for (std::string_view target : wanted) {
    if (std::find(offered.begin(), offered.end(), target) == offered.end()) continue;
    auto* request = new LocalRequest;
    const std::string name(target);
    gtk_clipboard_request_contents(
        clipboard, gdk_atom_intern(name.c_str(), FALSE),
        [](GtkClipboard*, GtkSelectionData* selection, gpointer data) {
          auto* r = static_cast<LocalRequest*>(data);
          const gint length = gtk_selection_data_get_length(selection);
          if (length >= 0) {
            const guchar* bytes = gtk_selection_data_get_data(selection);
            r->bytes.emplace(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
          }
          r->done = true;
          LocalRequest::drop(r);
        },
        request);
    const bool answered = request->done;
    std::optional<std::string> bytes = std::move(request->bytes);
    LocalRequest::drop(request);
    if (!answered) return open_failed();
    if (bytes) return std::optional<ClipboardOffer>(ClipboardOffer{name, std::move(*bytes)});
  }
  return std::optional<ClipboardOffer>();
}

// ---- reading from another client on a private connection --------------------------------

class SelectionReader {
 public:
  SelectionReader(Display* display, Clock::time_point deadline)
      : display_(display), deadline_(deadline) {
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    property_ = XInternAtom(display_, "MIRVANE_SELECTION", False);
    incr_ = XInternAtom(display_, "INCR", False);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);
  }
  ~SelectionReader() { XDestroyWindow(display_, window_); }
  SelectionReader(const SelectionReader&) = delete;
  SelectionReader& operator=(const SelectionReader&) = delete;

  bool has_owner() { return XGetSelectionOwner(display_, clipboard_) != None; }

  // A server timestamp for the request: the owner may refuse requests older than its ownership,
  // which CurrentTime does not let it judge.
  bool fetch_time() {
    static const unsigned char kNothing = 0;
    XChangeProperty(display_, window_, property_, XA_STRING, 8, PropModeAppend, &kNothing, 0);
    XEvent ev;
    if (!wait_for([&](const XEvent& e) {
          return e.type == PropertyNotify && e.xproperty.window == window_;
        }, ev))
      return false;
    time_ = ev.xproperty.time;
    return true;
  }

  struct Converted {
    Atom type = None;
    int format = 0;
    std::string bytes;  // format 32 items arrive as longs, as Xlib hands them out
  };

  // nullopt inside: the owner refused this target. Error: no answer within the deadline.
  Result<std::optional<Converted>> convert(Atom target) {
    XConvertSelection(display_, clipboard_, target, property_, window_, time_);
    XEvent ev;
    if (!wait_for([&](const XEvent& e) {
          return e.type == SelectionNotify && e.xselection.requestor == window_ &&
                 e.xselection.selection == clipboard_;
        }, ev))
      return open_failed();
    if (ev.xselection.property == None) return std::optional<Converted>();
    Converted first;
    if (!read_property(first)) return open_failed();
    if (first.type != incr_) return std::optional<Converted>(std::move(first));

    // INCR: reading (and deleting) the property above asked for the first chunk; each chunk
    // arrives as a new value of the property, and an empty one ends the transfer.
    Converted whole;
    for (;;) {
      if (!wait_for([&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == window_ &&
                   e.xproperty.atom == property_ && e.xproperty.state == PropertyNewValue;
          }, ev))
        return open_failed();
      Converted chunk;
      if (!read_property(chunk)) return open_failed();
      if (chunk.bytes.empty()) return std::optional<Converted>(std::move(whole));
      whole.type = chunk.type;
      whole.format = chunk.format;
      whole.bytes += chunk.bytes;
      if (whole.bytes.size() > kMaxSelectionBytes) return open_failed();
    }
  }

 private:
  // Reads and deletes the property, whatever its length.
  bool read_property(Converted& out) {
    long offset = 0;
    for (;;) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, window_, property_, offset, 1 << 20, False,
                             AnyPropertyType, &type, &format, &items, &after, &data) != Success)
        return false;
      const std::size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
      if (data) {
        out.bytes.append(reinterpret_cast<const char*>(data), items * unit);
        XFree(data);
      }
      out.type = type;
      out.format = format;
      if (out.bytes.size() > kMaxSelectionBytes) return false;
      // Offsets count 32-bit units of the server's copy.
      offset += static_cast<long>(items * static_cast<unsigned long>(format) / 32);
      if (after == 0 || items == 0) break;
    }
    XDeleteProperty(display_, window_, property_);
    XFlush(display_);
    return true;
  }

  bool wait_for(const std::function<bool(const XEvent&)>& wanted, XEvent& out) {
    for (;;) {
      while (XPending(display_) > 0) {
        XNextEvent(display_, &out);
        if (wanted(out)) return true;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{ConnectionNumber(display_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    }
  }

  Display* display_;
  Clock::time_point deadline_;
  Atom clipboard_, property_, incr_;
  Window window_;
  Time time_ = CurrentTime;
};

class PrivateDisplay {
 public:
  PrivateDisplay() : display_(XOpenDisplay(nullptr)) {
    if (display_) desktop::x11::trap_errors(display_);
  }
  ~PrivateDisplay() {
    if (!display_) return;
    desktop::x11::untrap_errors(display_);
    XCloseDisplay(display_);
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  Display* get() const { return display_; }

 private:
  Display* display_;
};

Result<std::optional<ClipboardOffer>> read_remote(std::span<const std::string_view> wanted,
                                                  std::chrono::milliseconds bound) {
  PrivateDisplay display;
  if (!display.get()) return open_failed();
  SelectionReader reader(display.get(), Clock::now() + bound);
  if (!reader.has_owner()) return std::optional<ClipboardOffer>();
  if (!reader.fetch_time()) return open_failed();

  std::vector<Atom> atoms;
  for (std::string_view target : wanted)
    atoms.push_back(XInternAtom(display.get(), std::string(target).c_str(), False));

  // Ask only for what the owner lists; an owner that lists nothing is asked for each target.
  std::vector<bool> listed(atoms.size(), true);
  auto targets = reader.convert(XInternAtom(display.get(), "TARGETS", False));
  if (!targets) return make_error(targets.error());
  if (*targets && (*targets)->type == XA_ATOM && (*targets)->format == 32) {
    const std::string& raw = (*targets)->bytes;
    std::vector<long> offered(raw.size() / sizeof(long));
    std::memcpy(offered.data(), raw.data(), offered.size() * sizeof(long));
    for (std::size_t i = 0; i < atoms.size(); ++i)
      listed[i] = std::find(offered.begin(), offered.end(), static_cast<long>(atoms[i])) !=
                  offered.end();
  }
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    if (!listed[i]) continue;
    auto content = reader.convert(atoms[i]);
    if (!content) return make_error(content.error());
    if (*content && (*content)->format == 8)
      return std::optional<ClipboardOffer>(
          ClipboardOffer{std::string(wanted[i]), std::move((*content)->bytes)});
  }
  return std::optional<ClipboardOffer>();
}

}  // namespace

Result<void> X11Clipboard::write_text(std::string text) {
  if (!on_gtk_main_thread()) return open_failed();
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  gint n = 0;
  GtkTargetEntry* entries = gtk_target_table_new_from_list(list, &n);
  auto* content = new OwnedContent{true, std::move(text), {}};
  auto result = take_clipboard(content, entries, static_cast<guint>(n));
  gtk_target_table_free(entries, n);
  gtk_target_list_unref(list);
  return result;
}

Result<void> X11Clipboard::write_offers(std::vector<ClipboardOffer> offers) {
  if (!on_gtk_main_thread()) return open_failed();
  auto* content = new OwnedContent{false, {}, std::move(offers)};
  std::vector<GtkTargetEntry> entries;
  for (std::size_t i = 0; i < content->offers.size(); ++i)
    entries.push_back({content->offers[i].target.data(), 0, static_cast<guint>(i)});
  return take_clipboard(content, entries.data(), static_cast<guint>(entries.size()));
}

Result<std::optional<ClipboardOffer>> X11Clipboard::read_first(
    std::span<const std::string_view> targets) {
  if (on_gtk_main_thread() && owned_by_this_process()) {
    // Asking ourselves over X from the main thread would wait for a loop that is not running.
    return read_local(targets);
  }
  return read_remote(targets, read_bound_);
}

ClipboardPort& system_clipboard() {
  static X11Clipboard* port = new X11Clipboard();
  return *port;
}

}  // namespace mirvane::desktop::clipboard
