/*
 * Pins chosen values of the built manifest, mostly those of the start-up window, so changing one
 * of them means changing it here too.
 */
#include "manifest/context.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mirvane::manifest {
namespace {

TEST(ApplicationManifest, DeclaresMainAsTheOnlyStartUpWindow) {
  const Manifest m = application_manifest();
  EXPECT_EQ(m.identity.product_name, "Mirvane");
  // A literal, so raising the project's version needs an edit here.
  EXPECT_EQ(m.identity.version, "1.3.0");
  EXPECT_EQ(m.identity.identifier, "com.mirvane.app");
  // Stops the test on an empty list, where `front()` would be undefined.
  ASSERT_EQ(m.windows.size(), 1u);
  const WindowRecord& w = m.windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.width, 400);
  EXPECT_EQ(w.height, 200);
  EXPECT_TRUE(w.center && w.transparent && w.always_on_top && w.skip_taskbar && w.focus);
  EXPECT_FALSE(w.decorations || w.resizable || w.shadow || w.zoom_hotkeys_enabled);
  EXPECT_FALSE(w.x.has_value() || w.y.has_value());
}

}  // namespace
}  // namespace mirvane::manifest
