#include "manifest/context.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mirvane::manifest {
namespace {

TEST(GeneratedContext, DeclaresMainAsTheOnlyStartUpWindow) {
  const AppContext ctx = generated_context();
  EXPECT_EQ(ctx.manifest.identity.version, "1.3.0");
  EXPECT_EQ(ctx.manifest.identity.identifier, "com.mirvane.app");
  ASSERT_EQ(ctx.manifest.windows.size(), 1u);
  const WindowRecord& w = ctx.manifest.windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.width, 400);
  EXPECT_EQ(w.height, 200);
  EXPECT_TRUE(w.center && w.transparent && w.always_on_top && w.skip_taskbar && w.focus);
  EXPECT_FALSE(w.decorations || w.resizable || w.shadow || w.zoom_hotkeys_enabled);
  EXPECT_FALSE(w.x.has_value() || w.y.has_value());
  ASSERT_NE(ctx.permissions, nullptr);
  ASSERT_NE(ctx.assets, nullptr);
  EXPECT_NE(ctx.assets->find("/index.html"), nullptr);
}

TEST(GeneratedContext, DefaultIconIsThe32PixelRgbaImageFromTheIconSet) {
  const AppContext ctx = generated_context();
  EXPECT_EQ(ctx.default_icon.width, 32);
  EXPECT_EQ(ctx.default_icon.height, 32);
  ASSERT_EQ(ctx.default_icon.rgba.size(), 4096u);
  // The logo has transparent corners and an opaque middle.
  const auto alpha = [&](int x, int y) { return ctx.default_icon.rgba[(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(16, 16), 255);
}

}  // namespace
}  // namespace mirvane::manifest
