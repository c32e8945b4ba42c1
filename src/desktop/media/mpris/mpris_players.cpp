#include "desktop/media/mpris/mpris_players.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace mirvane::desktop::media {
namespace {

constexpr std::string_view kPlayerPrefix = "org.mpris.MediaPlayer2.";

std::string gerror_text(GError* error) {
  if (!error) return error_text("", 0);
  // A remote error's message starts with "GDBus.Error:<name>: "; the name says nothing the
  // message does not.
  g_dbus_error_strip_remote_error(error);
  return error_text(error->message ? error->message : "", static_cast<std::uint32_t>(error->code));
}

// One D-Bus call whose reply lands in `reply` or `error`.
struct Call {
  GVariant* reply = nullptr;
  GError* error = nullptr;
  bool done = false;
  ~Call() {
    if (reply) g_variant_unref(reply);
    g_clear_error(&error);
  }
};

void on_reply(GObject* source, GAsyncResult* result, gpointer userdata) {
  auto* call = static_cast<Call*>(userdata);
  call->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &call->error);
  call->done = true;
}

void start_call(GDBusConnection* bus, const char* dest, const char* path, const char* iface,
                const char* method, GVariant* args, const char* reply_type,
                std::chrono::milliseconds bound, Call& call) {
  g_dbus_connection_call(bus, dest, path, iface, method, args, G_VARIANT_TYPE(reply_type),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<gint>(bound.count()),
                         nullptr, &on_reply, &call);
}

// Runs the private context until every call has its reply. GDBus answers each call by its
// time-out at the latest, so this ends.
void wait_all(GMainContext* context, std::span<Call> calls) {
  for (;;) {
    const bool pending = std::any_of(calls.begin(), calls.end(), [](const Call& c) { return !c.done; });
    if (!pending) return;
    g_main_context_iteration(context, TRUE);
  }
}

// The private context is made the thread's default for the query, so replies are dispatched
// here and never on a loop the caller may be running.
class PrivateContext {
 public:
  PrivateContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~PrivateContext() {
    // Closing a connection leaves callbacks queued here (its "closed" signal, the ends of its
    // calls) that hold references to it; left undispatched, the connection and this context
    // (with its eventfd) would never be freed, one of each per query.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  PrivateContext(const PrivateContext&) = delete;
  PrivateContext& operator=(const PrivateContext&) = delete;
  GMainContext* get() const { return context_; }

 private:
  GMainContext* context_;
};

PlaybackStatus status_from(const char* text) {
  if (std::strcmp(text, "Playing") == 0) return PlaybackStatus::Playing;
  if (std::strcmp(text, "Paused") == 0) return PlaybackStatus::Paused;
  if (std::strcmp(text, "Stopped") == 0) return PlaybackStatus::Stopped;
  return PlaybackStatus::Unknown;
}

void read_metadata(GVariant* metadata, PlayerReport& report) {
  if (!g_variant_is_of_type(metadata, G_VARIANT_TYPE_VARDICT)) return;
  if (GVariant* title = g_variant_lookup_value(metadata, "xesam:title", G_VARIANT_TYPE_STRING)) {
    report.title = g_variant_get_string(title, nullptr);
    g_variant_unref(title);
  }
  if (GVariant* artist = g_variant_lookup_value(metadata, "xesam:artist", nullptr)) {
    if (g_variant_is_of_type(artist, G_VARIANT_TYPE_STRING_ARRAY)) {
      gsize n = 0;
      const gchar** names = g_variant_get_strv(artist, &n);
      for (gsize i = 0; i < n; ++i) report.artists.emplace_back(names[i]);
      g_free(names);
    } else if (g_variant_is_of_type(artist, G_VARIANT_TYPE_STRING)) {
      report.artists.emplace_back(g_variant_get_string(artist, nullptr));
    }
    g_variant_unref(artist);
  }
  if (GVariant* art = g_variant_lookup_value(metadata, "mpris:artUrl", G_VARIANT_TYPE_STRING)) {
    report.art_url = g_variant_get_string(art, nullptr);
    g_variant_unref(art);
  }
}

void read_properties(GVariant* reply, PlayerReport& report) {
  GVariant* props = g_variant_get_child_value(reply, 0);
  if (GVariant* status = g_variant_lookup_value(props, "PlaybackStatus", G_VARIANT_TYPE_STRING)) {
    report.status = status_from(g_variant_get_string(status, nullptr));
    g_variant_unref(status);
  }
  if (GVariant* metadata = g_variant_lookup_value(props, "Metadata", nullptr)) {
    read_metadata(metadata, report);
    g_variant_unref(metadata);
  }
  g_variant_unref(props);
}

// A connection of the query's own, closed when the query ends: replies a stuck player sends
// late die with it, and the process is never tied to the shared connection's exit-on-close.
// Connecting is bounded like every call; the address comes from the environment.
struct Connect {
  GDBusConnection* connection = nullptr;
  GError* error = nullptr;
  bool done = false;
  bool timed_out = false;
};

Result<GDBusConnection*> connect_session_bus(GMainContext* context,
                                             std::chrono::milliseconds bound) {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) {
    std::string text = gerror_text(error);
    g_clear_error(&error);
    return make_error(std::move(text));
  }
  Connect op;
  GCancellable* cancellable = g_cancellable_new();
  GSource* timer = g_timeout_source_new(static_cast<guint>(bound.count()));
  struct TimerData {
    GCancellable* cancellable;
    Connect* op;
  } timer_data{cancellable, &op};
  g_source_set_callback(
      timer,
      [](gpointer data) -> gboolean {
        auto* t = static_cast<TimerData*>(data);
        t->op->timed_out = true;
        g_cancellable_cancel(t->cancellable);
        return G_SOURCE_REMOVE;
      },
      &timer_data, nullptr);
  g_source_attach(timer, context);
  g_dbus_connection_new_for_address(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* op = static_cast<Connect*>(data);
        op->connection = g_dbus_connection_new_for_address_finish(result, &op->error);
        op->done = true;
      },
      &op);
  while (!op.done) g_main_context_iteration(context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  g_object_unref(cancellable);
  g_free(address);
  if (op.connection) return op.connection;
  std::string text = op.timed_out ? error_text("Timeout was reached", G_IO_ERROR_TIMED_OUT)
                                  : gerror_text(op.error);
  g_clear_error(&op.error);
  return make_error(std::move(text));
}

class OwnedConnection {
 public:
  explicit OwnedConnection(GDBusConnection* c) : c_(c) {}
  ~OwnedConnection() {
    g_dbus_connection_close_sync(c_, nullptr, nullptr);
    g_object_unref(c_);
  }
  OwnedConnection(const OwnedConnection&) = delete;
  OwnedConnection& operator=(const OwnedConnection&) = delete;
  GDBusConnection* get() const { return c_; }

 private:
  GDBusConnection* c_;
};

}  // namespace

Result<std::vector<PlayerReport>> ask_mpris_players(std::chrono::milliseconds bound) {
  PrivateContext context;
  auto connected = connect_session_bus(context.get(), bound);
  if (!connected) return make_error(connected.error());
  OwnedConnection connection(*connected);
  GDBusConnection* bus = connection.get();

  std::vector<std::string> names;
  {
    Call list;
    start_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
               "ListNames", nullptr, "(as)", bound, list);
    wait_all(context.get(), std::span(&list, 1));
    if (!list.reply) return make_error(gerror_text(list.error));
    GVariantIter* iter = nullptr;
    const gchar* name = nullptr;
    g_variant_get(list.reply, "(as)", &iter);
    while (g_variant_iter_loop(iter, "&s", &name)) {
      if (std::string_view(name).starts_with(kPlayerPrefix)) names.emplace_back(name);
    }
    g_variant_iter_free(iter);
  }
  std::sort(names.begin(), names.end());

  std::vector<Call> calls(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    start_call(bus, names[i].c_str(), "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
               "GetAll", g_variant_new("(s)", "org.mpris.MediaPlayer2.Player"), "(a{sv})", bound,
               calls[i]);
  }
  wait_all(context.get(), calls);

  std::vector<PlayerReport> reports(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    reports[i].bus_name = names[i];
    if (calls[i].reply)
      read_properties(calls[i].reply, reports[i]);
    else
      reports[i].error = gerror_text(calls[i].error);
  }
  return reports;
}

}  // namespace mirvane::desktop::media
