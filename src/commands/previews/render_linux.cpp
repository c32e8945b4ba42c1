/*
 * Makes preview PNGs with GIO, gdk-pixbuf and GTK, and bundles the three ways for the preview
 * command. Each way gets a pixbuf from its own source, brings it to the requested size and ends in
 * `save_png`; a null pointer or false at any step ends that way. GLib errors are freed where they
 * arise and not passed on. The thumbnail and decoding ways stay on the calling thread, while the
 * icon way hands its theme lookup to the main thread and blocks until the reply comes.
 */
#include "commands/previews/render.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>

#include "commands/previews/previews.h"

#ifdef MIRVANE_HAVE_GNOME_DESKTOP
#define GNOME_DESKTOP_USE_UNSTABLE_API
#include <libgnome-desktop/gnome-desktop-thumbnail.h>
#endif

namespace mirvane::commands::previews {
namespace {

// Gives back one reference, so a `GRef` must be handed a reference of its own. A borrowed object
// needs `g_object_ref` first.
struct GUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using GRef = std::unique_ptr<T, GUnref>;

struct GFreeStr {
  void operator()(char* p) const { g_free(p); }
};
using GStr = std::unique_ptr<char, GFreeStr>;

// The format is named explicitly, so the extension of `out` does not matter. Writing goes straight
// to `out`, and a failure can leave a partial file.
bool save_png(GdkPixbuf* pixbuf, const std::filesystem::path& out) {
  GError* error = nullptr;
  const gboolean ok = gdk_pixbuf_save(pixbuf, out.c_str(), "png", &error, nullptr);
  if (error) g_error_free(error);
  return ok;
}

// Scales down (never up beyond the size) so the longer side is `size`, keeping the ratio.
bool save_fitted(GdkPixbuf* pixbuf, std::uint32_t size, const std::filesystem::path& out) {
  const int w = gdk_pixbuf_get_width(pixbuf);
  const int h = gdk_pixbuf_get_height(pixbuf);
  if (w <= 0 || h <= 0) return false;
  const int s = static_cast<int>(size);
  // With one side at the size and the other within it, the picture already fits and is saved
  // without resampling.
  if (w == s || h == s) {
    if (w <= s && h <= s) return save_png(pixbuf, out);
  }
  // The longer side sets the scale: 256 × 128 at size 128 gives 0.5 and so 128 × 64. A smaller
  // picture is enlarged: 48 × 24 at 96 gives 96 × 48.
  const double scale = static_cast<double>(s) / std::max(w, h);
  // Adding 0.5 rounds to the nearest pixel. The minimum of 1 keeps very thin pictures valid: 1000
  // × 1 at 64 would otherwise get a height of 0.
  const int nw = std::max(1, static_cast<int>(w * scale + 0.5));
  const int nh = std::max(1, static_cast<int>(h * scale + 0.5));
  GRef<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(pixbuf, nw, nh, GDK_INTERP_BILINEAR));
  return scaled && save_png(scaled.get(), out);
}

// Answers null when the file cannot be queried, for instance because it is gone. Links are
// followed.
GRef<GFileInfo> query(GFile* file, const char* attributes) {
  GError* error = nullptr;
  GRef<GFileInfo> info(
      g_file_query_info(file, attributes, G_FILE_QUERY_INFO_NONE, nullptr, &error));
  if (error) g_error_free(error);
  return info;
}

// A thumbnail for which GIO reports no validity at all is accepted; only one reported as not valid
// is refused.
GRef<GdkPixbuf> existing_thumbnail(GFile* file) {
  auto info = query(file, G_FILE_ATTRIBUTE_THUMBNAIL_PATH "," G_FILE_ATTRIBUTE_THUMBNAIL_IS_VALID);
  if (!info) return nullptr;
  // The string belongs to `info`, which must stay alive until the thumbnail is loaded.
  const char* thumb = g_file_info_get_attribute_byte_string(info.get(), G_FILE_ATTRIBUTE_THUMBNAIL_PATH);
  if (!thumb) return nullptr;
  // A thumbnail that no longer matches its file's time is stale; GIO reports it as not valid.
  if (g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_THUMBNAIL_IS_VALID) &&
      !g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_THUMBNAIL_IS_VALID)) {
    return nullptr;
  }
  GError* error = nullptr;
  GRef<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_file(thumb, &error));
  if (error) g_error_free(error);
  return pixbuf;
}

#ifdef MIRVANE_HAVE_GNOME_DESKTOP
// One factory per thumbnail size for the whole process: a factory reads the installed
// thumbnailers and watches their folders, which is wasted work per request, and its methods
// may be called from several threads at once. Never released (it lives as long as the cache).
GnomeDesktopThumbnailFactory* shared_factory(std::uint32_t size) {
  static GnomeDesktopThumbnailFactory* large = nullptr;
  static GnomeDesktopThumbnailFactory* xlarge = nullptr;
  static std::once_flag large_once, xlarge_once;
  // Sizes up to 256 share the large factory and 257 upwards the xlarge one. `call_once` makes
  // simultaneous first callers wait until the factory exists.
  if (size > 256) {
    std::call_once(xlarge_once, [] {
      xlarge = gnome_desktop_thumbnail_factory_new(GNOME_DESKTOP_THUMBNAIL_SIZE_XLARGE);
    });
    return xlarge;
  }
  std::call_once(large_once, [] {
    large = gnome_desktop_thumbnail_factory_new(GNOME_DESKTOP_THUMBNAIL_SIZE_LARGE);
  });
  return large;
}

// The factory is asked first whether it can handle this type and this state of the file. The
// result is only returned; nothing here stores it in the desktop's thumbnail cache.
GRef<GdkPixbuf> generated_thumbnail(GFile* file, std::uint32_t size) {
  auto info = query(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE "," G_FILE_ATTRIBUTE_TIME_MODIFIED);
  if (!info) return nullptr;
  const char* content_type = g_file_info_get_content_type(info.get());
  if (!content_type) return nullptr;
  GStr mime(g_content_type_get_mime_type(content_type));
  if (!mime) return nullptr;
  GStr uri(g_file_get_uri(file));
  const auto mtime = static_cast<time_t>(
      g_file_info_get_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_TIME_MODIFIED));
  GnomeDesktopThumbnailFactory* factory = shared_factory(size);
  if (!factory ||
      !gnome_desktop_thumbnail_factory_can_thumbnail(factory, uri.get(), mime.get(), mtime)) {
    return nullptr;
  }
  GError* error = nullptr;
  GRef<GdkPixbuf> pixbuf(gnome_desktop_thumbnail_factory_generate_thumbnail(
      factory, uri.get(), mime.get(), nullptr, &error));
  if (error) g_error_free(error);
  return pixbuf;
}
#endif

}  // namespace

bool have_thumbnail_factory() {
#ifdef MIRVANE_HAVE_GNOME_DESKTOP
  return true;
#else
  return false;
#endif
}

// An existing thumbnail wins whatever its own size: if GIO reports a 128-pixel one, a request for
// 512 enlarges it instead of generating another.
bool render_desktop_thumbnail(const std::string& target, std::uint32_t size,
                              const std::filesystem::path& out) {
  GRef<GFile> file(g_file_new_for_path(target.c_str()));
  GRef<GdkPixbuf> pixbuf = existing_thumbnail(file.get());
#ifdef MIRVANE_HAVE_GNOME_DESKTOP
  if (!pixbuf) pixbuf = generated_thumbnail(file.get(), size);
#endif
  return pixbuf && save_fitted(pixbuf.get(), size, out);
}

bool render_decoded_image(const std::string& target, std::uint32_t size,
                          const std::filesystem::path& out) {
  int w = 0;
  int h = 0;
  if (!gdk_pixbuf_get_file_info(target.c_str(), &w, &h)) return false;
  // Both limits are needed: 60000 × 60000 passes the side limit but has 3.6 billion pixels, over
  // the 134,217,728 allowed. The product is taken in 64 bits because it would overflow an `int`.
  if (w <= 0 || h <= 0 || w > kMaxDecodeSide || h > kMaxDecodeSide ||
      static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > kMaxDecodePixels) {
    return false;
  }
  GError* error = nullptr;
  const int s = static_cast<int>(size);
  // FALSE gives up the aspect ratio, so 300 × 100 at size 128 becomes 128 × 128.
  GRef<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_file_at_scale(target.c_str(), s, s, FALSE, &error));
  if (error) g_error_free(error);
  if (!pixbuf) return false;
  // Loaders may decode at a nearby scale; the preview is always exactly size × size.
  if (gdk_pixbuf_get_width(pixbuf.get()) != s || gdk_pixbuf_get_height(pixbuf.get()) != s) {
    GRef<GdkPixbuf> exact(gdk_pixbuf_scale_simple(pixbuf.get(), s, s, GDK_INTERP_BILINEAR));
    if (!exact) return false;
    pixbuf = std::move(exact);
  }
  return save_png(pixbuf.get(), out);
}

bool render_file_icon(const std::string& target, std::uint32_t size,
                      const std::filesystem::path& out, const MainRunner& run_on_main) {
  GRef<GFile> file(g_file_new_for_path(target.c_str()));
  auto info = query(file.get(), G_FILE_ATTRIBUTE_STANDARD_ICON);
  if (!info) return false;
  GIcon* icon = g_file_info_get_icon(info.get());
  if (!icon) return false;
  // `info` owns the icon, so a reference is added for `icon_ref` to release. The job below
  // captures the bare pointer, which stays valid because this function waits for the answer.
  g_object_ref(icon);
  GRef<GIcon> icon_ref(icon);

  // The reply outlives a main loop that drops the job unrun: it then answers "no icon"
  // instead of leaving this worker waiting for ever.
  struct Reply {
    std::promise<GdkPixbuf*> promise;
    // A promise accepts one value and throws on a second, so the destructor must know whether
    // `give` has run.
    bool given = false;
    void give(GdkPixbuf* p) {
      given = true;
      promise.set_value(p);
    }
    ~Reply() {
      if (!given) promise.set_value(nullptr);
    }
  };
  // Shared because `std::function` needs a copyable callable and a promise can only be moved.
  auto reply = std::make_shared<Reply>();
  auto answer = reply->promise.get_future();
  run_on_main([reply, icon, size] {
    GdkPixbuf* result = nullptr;
    // Without a display there is no theme to ask, and the null result is still delivered so that
    // the worker wakes.
    if (gdk_screen_get_default()) {
      GtkIconTheme* theme = gtk_icon_theme_get_default();
      GtkIconInfo* found = gtk_icon_theme_lookup_by_gicon(
          theme, icon, static_cast<int>(size), GTK_ICON_LOOKUP_FORCE_SIZE);
      if (found) {
        GError* error = nullptr;
        result = gtk_icon_info_load_icon(found, &error);
        if (error) g_error_free(error);
        g_object_unref(found);
      }
    }
    reply->give(result);
  });
  // Drops this thread's share. If it were kept, a job discarded unrun would not destroy the
  // `Reply`, and the wait below would never end.
  reply.reset();
  // Blocks until the job or the destructor delivers, then takes over the pixbuf's reference.
  GRef<GdkPixbuf> pixbuf(answer.get());
  return pixbuf && save_fitted(pixbuf.get(), size, out);
}

PreviewRenderers desktop_renderers(shell::AppPtr app) {
  PreviewRenderers ways;
  ways.desktop_image = render_desktop_thumbnail;
  ways.decoded_image = render_decoded_image;
  // `app` is copied into the way, which is called long after this function has returned. The inner
  // runner may refer to that copy, as it is used only during the call.
  ways.icon = [app](const std::string& target, std::uint32_t size,
                     const std::filesystem::path& out) {
    return render_file_icon(target, size, out,
                            [&app](std::function<void()> fn) {
                              // On the main thread the job must run at once: if queued, it would
                              // wait for this very call to return, while the call waits for its
                              // reply.
                              if (app->on_main_thread()) {
                                fn();
                              } else {
                                app->run_on_main(std::move(fn));
                              }
                            });
  };
  return ways;
}

}  // namespace mirvane::commands::previews
