// The two ways that need no display, on real files: pictures decoded by gdk-pixbuf and the
// desktop's own thumbnails under a private $XDG_CACHE_HOME.
#include "commands/previews/render.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <fstream>

namespace mirvane::commands::previews {
namespace {
namespace fs = std::filesystem;

// GLib reads $XDG_CACHE_HOME once, at its first use, so the private folder is set before any
// test runs.
const fs::path kRoot = [] {
  char tmpl[] = "/tmp/mirvane-render-XXXXXX";
  fs::path root = mkdtemp(tmpl);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  return root;
}();

struct PixbufUnref {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

Pixbuf solid(int w, int h, guint32 rgba) {
  Pixbuf p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h));
  gdk_pixbuf_fill(p.get(), rgba);
  return p;
}

Pixbuf load(const fs::path& p) {
  return Pixbuf(gdk_pixbuf_new_from_file(p.c_str(), nullptr));
}

std::array<int, 4> pixel(GdkPixbuf* p, int x, int y) {
  const guchar* px = gdk_pixbuf_get_pixels(p) + y * gdk_pixbuf_get_rowstride(p) +
                     x * gdk_pixbuf_get_n_channels(p);
  return {px[0], px[1], px[2], gdk_pixbuf_get_has_alpha(p) ? px[3] : 255};
}

bool is_png(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  char sig[8] = {};
  in.read(sig, 8);
  return std::string_view(sig, 8) == "\x89PNG\r\n\x1a\n";
}

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = kRoot / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir_);
  }
  fs::path dir_;
};

TEST_F(Render, DecodedPictureIsSqueezedToExactlyTheSizeWithItsColours) {
  const fs::path src = dir_ / "wide.png";
  auto red = solid(300, 100, 0xff0000ff);
  ASSERT_TRUE(gdk_pixbuf_save(red.get(), src.c_str(), "png", nullptr, nullptr));
  const fs::path out = dir_ / "out.tmp";
  ASSERT_TRUE(render_decoded_image(src.string(), 128, out));
  ASSERT_TRUE(is_png(out));
  auto back = load(out);
  ASSERT_TRUE(back);
  EXPECT_EQ(gdk_pixbuf_get_width(back.get()), 128);
  EXPECT_EQ(gdk_pixbuf_get_height(back.get()), 128);
  EXPECT_EQ(pixel(back.get(), 64, 64), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST_F(Render, DecodingRefusesWhatIsNotAPictureAndAbsurdDimensions) {
  const fs::path text = dir_ / "notes.txt";
  std::ofstream(text) << "just words\n";
  EXPECT_FALSE(render_decoded_image(text.string(), 64, dir_ / "a.tmp"));

  // A well-formed header announcing 60000 × 60000 pixels: refused before any pixel is decoded.
  const fs::path huge = dir_ / "huge.png";
  {
    auto tiny = solid(1, 1, 0);
    ASSERT_TRUE(gdk_pixbuf_save(tiny.get(), huge.c_str(), "png", nullptr, nullptr));
    std::fstream f(huge, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(f), {}};
    // IHDR's width and height sit at offsets 16 and 20; its CRC follows the 13 data bytes.
    for (int off : {16, 20}) {
      bytes[off] = 0; bytes[off + 1] = 0; bytes[off + 2] = char(0xEA); bytes[off + 3] = 0x60;
    }
    std::uint32_t crc = 0xffffffffu;
    for (int i = 12; i < 29; ++i) {
      crc ^= static_cast<unsigned char>(bytes[i]);
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    crc ^= 0xffffffffu;
    for (int k = 0; k < 4; ++k) bytes[29 + k] = char(crc >> (24 - 8 * k));
    f.seekp(0);
    f.write(bytes.data(), bytes.size());
  }
  int w = 0, h = 0;
  ASSERT_TRUE(gdk_pixbuf_get_file_info(huge.c_str(), &w, &h));
  ASSERT_EQ(w, 60000);
  EXPECT_FALSE(render_decoded_image(huge.string(), 64, dir_ / "b.tmp"));
  EXPECT_FALSE(render_decoded_image((dir_ / "missing.png").string(), 64, dir_ / "c.tmp"));
}

// The desktop's own image: a freedesktop thumbnail already in the cache is what the first way
// shows (blue here, while the file itself is red), fitted to the size with its ratio kept.
TEST_F(Render, DesktopImageUsesAValidFreedesktopThumbnail) {
  const fs::path src = dir_ / "photo.png";
  auto red = solid(64, 64, 0xff0000ff);
  ASSERT_TRUE(gdk_pixbuf_save(red.get(), src.c_str(), "png", nullptr, nullptr));
  struct stat st {};
  ASSERT_EQ(stat(src.c_str(), &st), 0);

  char* uri = g_filename_to_uri(src.c_str(), nullptr, nullptr);
  char* md5 = g_compute_checksum_for_string(G_CHECKSUM_MD5, uri, -1);
  const fs::path thumb_dir = kRoot / "cache" / "thumbnails" / "large";
  fs::create_directories(thumb_dir);
  const fs::path thumb = thumb_dir / (std::string(md5) + ".png");
  auto blue = solid(256, 128, 0x0000ffff);
  const std::string mtime = std::to_string(st.st_mtim.tv_sec);
  ASSERT_TRUE(gdk_pixbuf_save(blue.get(), thumb.c_str(), "png", nullptr, "tEXt::Thumb::URI", uri,
                              "tEXt::Thumb::MTime", mtime.c_str(), nullptr));
  g_free(md5);
  g_free(uri);

  const fs::path out = dir_ / "out.tmp";
  ASSERT_TRUE(render_desktop_thumbnail(src.string(), 128, out));
  auto back = load(out);
  ASSERT_TRUE(back);
  EXPECT_EQ(gdk_pixbuf_get_width(back.get()), 128);
  EXPECT_EQ(gdk_pixbuf_get_height(back.get()), 64);
  EXPECT_EQ(pixel(back.get(), 10, 10), (std::array<int, 4>{0, 0, 255, 255}));
}

TEST_F(Render, DesktopImageOfAFileNoThumbnailerKnowsIsRefused) {
  const fs::path odd = dir_ / "data.bin";
  std::ofstream(odd, std::ios::binary) << std::string("\x01\x02\x03\x04", 4);
  EXPECT_FALSE(render_desktop_thumbnail(odd.string(), 64, dir_ / "x.tmp"));
}

}  // namespace
}  // namespace mirvane::commands::previews
