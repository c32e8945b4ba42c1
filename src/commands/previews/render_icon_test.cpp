// The icon way needs a display (the icon theme belongs to it): run under the desktop harness.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>

#include "commands/previews/render.h"

namespace mirvane::commands::previews {
namespace {
namespace fs = std::filesystem;

TEST(RenderIcon, WritesTheFilesThemeIconAtTheSize) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs $DISPLAY";
  char tmpl[] = "/tmp/mirvane-icon-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const fs::path text = dir / "notes.txt";
  std::ofstream(text) << "plain words\n";

  const fs::path out = dir / "icon.tmp";
  const auto inline_main = [](std::function<void()> fn) { fn(); };
  ASSERT_TRUE(render_file_icon(text.string(), 96, out, inline_main));
  GdkPixbuf* back = gdk_pixbuf_new_from_file(out.c_str(), nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(back), 96);
  EXPECT_EQ(gdk_pixbuf_get_height(back), 96);
  g_object_unref(back);

  // A runner that drops the job (a main loop that is going away) answers false, not a hang.
  EXPECT_FALSE(render_file_icon(text.string(), 96, dir / "x.tmp", [](std::function<void()>) {}));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace mirvane::commands::previews
