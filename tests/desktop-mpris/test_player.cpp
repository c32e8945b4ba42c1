// A scriptable MPRIS media player for the desktop tests: it owns
// org.mpris.MediaPlayer2.<name> on the session bus and answers the Player interface's
// PlaybackStatus and Metadata from its command line. With --hang it takes the name and then
// never answers anything, like a player whose main loop is stuck.
//
//   mirvane-test-mpris-player --name NAME [--status Playing|Paused|Stopped] [--title T]
//                             [--artist A]... [--art-url URL] [--hang]
#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Filled from the command line in main before the bus is used, then only read by the callbacks.
// With no options but a name, the player reports Playing with an empty title and no artists.
struct Script {
  std::string name;
  std::string status = "Playing";
  std::string title;
  std::vector<std::string> artists;
  std::string art_url;
  bool hang = false;
};

Script script;

// GDBus checks requests against this XML before get_property runs, so the value returned there
// must have the type declared here.
constexpr char kIntrospection[] =
    "<node>"
    "  <interface name='org.mpris.MediaPlayer2.Player'>"
    "    <property name='PlaybackStatus' type='s' access='read'/>"
    "    <property name='Metadata' type='a{sv}' access='read'/>"
    "  </interface>"
    "</node>";

// GDBus takes over the floating value returned. Only the two declared properties can reach this
// getter, so whatever isn't PlaybackStatus is answered as Metadata.
GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* property, GError**, gpointer) {
  if (std::strcmp(property, "PlaybackStatus") == 0)
    return g_variant_new_string(script.status.c_str());
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "mpris:trackid",
                        g_variant_new_object_path("/org/mirvane/track/1"));
  g_variant_builder_add(&builder, "{sv}", "xesam:title", g_variant_new_string(script.title.c_str()));
  // Borrowed pointers into script.artists, copied by g_variant_new_strv. The explicit length
  // replaces a null terminator: two --artist options give a two-element array in command-line
  // order, none gives an empty array.
  std::vector<const char*> artists;
  for (const auto& a : script.artists) artists.push_back(a.c_str());
  g_variant_builder_add(&builder, "{sv}", "xesam:artist",
                        g_variant_new_strv(artists.data(), static_cast<gssize>(artists.size())));
  // Without --art-url the key is left out entirely rather than sent as an empty string.
  if (!script.art_url.empty())
    g_variant_builder_add(&builder, "{sv}", "mpris:artUrl",
                          g_variant_new_string(script.art_url.c_str()));
  return g_variant_builder_end(&builder);
}

// Runs on the main loop once the name is owned. The flush matters because stdout is block-buffered
// on a pipe, where a waiting parent would otherwise see nothing.
void on_acquired(GDBusConnection*, const gchar*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
  if (script.hang) {
    // The name stays owned and calls queue up unanswered until the test kills us.
    for (;;) pause();
  }
}

// Also called when the name is already taken, since main asks not to queue for it.
void on_lost(GDBusConnection*, const gchar* name, gpointer loop) {
  std::fprintf(stderr, "test player: lost or could not own %s\n", name);
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given last without its value matches no branch below: a trailing "--name" is
    // reported as a bad argument and exits with 2.
    const bool has_value = i + 1 < argc;
    if (arg == "--hang") script.hang = true;
    else if (arg == "--name" && has_value) script.name = argv[++i];
    else if (arg == "--status" && has_value) script.status = argv[++i];
    else if (arg == "--title" && has_value) script.title = argv[++i];
    else if (arg == "--artist" && has_value) script.artists.emplace_back(argv[++i]);
    else if (arg == "--art-url" && has_value) script.art_url = argv[++i];
    else {
      std::fprintf(stderr, "test player: bad argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (script.name.empty()) {
    std::fprintf(stderr, "test player: --name is required\n");
    return 2;
  }

  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "test player: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {nullptr, &get_property, nullptr, {}};
  // Registered before the name is requested, so a client that sees the name, or a parent that
  // reads "ready", finds the object in place.
  if (!g_dbus_connection_register_object(bus, "/org/mpris/MediaPlayer2", node->interfaces[0],
                                         &vtable, nullptr, nullptr, &error)) {
    std::fprintf(stderr, "test player: %s\n", error->message);
    return 1;
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  const std::string bus_name = "org.mpris.MediaPlayer2." + script.name;
  g_bus_own_name_on_connection(bus, bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                               &on_acquired, &on_lost, loop, nullptr);
  g_main_loop_run(loop);
  // Reached only after on_lost quits the loop, hence the failure code.
  return 1;
}
