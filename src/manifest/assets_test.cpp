#include "manifest/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

namespace mirvane::manifest {
namespace {

const AssetTable& table() { return embedded_assets(); }

std::string index_bytes() {
  auto r = table().serve("/index.html");
  EXPECT_TRUE(r.ok());
  return r.ok() ? r->bytes : std::string();
}

TEST(EmbeddedAssets, IndexIsThePageWithRootAndTheBuiltScriptAndStylesheet) {
  const std::string html = index_bytes();
  EXPECT_NE(html.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(html.find("<div id=\"root\"></div>"), std::string::npos);
  // Every asset the page names is in the table (the build embedded what Vite wrote).
  for (const auto& entry : table().entries()) {
    if (entry.path == "/index.html" || !entry.path.starts_with("/assets/")) continue;
    EXPECT_NE(html.find(std::string(entry.path)), std::string::npos) << entry.path;
  }
}

TEST(EmbeddedAssets, UnknownPathsAndTheRootFallBackToIndexAndTheQueryIsIgnored) {
  const std::string html = index_bytes();
  for (const char* request : {"/", "/nope.js", "/assets/missing.css", "/index.html?window=configurator",
                              "/?window=palette&cat=extras", "/index.html#frag", ""}) {
    auto r = table().serve(request);
    ASSERT_TRUE(r.ok()) << request;
    EXPECT_EQ(r->path, "/index.html") << request;
    EXPECT_EQ(r->content_type, "text/html; charset=utf-8") << request;
    EXPECT_EQ(r->bytes, html) << request;
  }
}

TEST(EmbeddedAssets, EveryEntryDecompressesToItsSizeWithTheTypeOfItsExtension) {
  bool saw_js = false, saw_css = false;
  for (const auto& entry : table().entries()) {
    const std::string with_query = std::string(entry.path) + "?v=1";
    auto r = table().serve(with_query);
    ASSERT_TRUE(r.ok()) << entry.path;
    EXPECT_EQ(r->path, entry.path);
    EXPECT_EQ(r->bytes.size(), entry.size);
    EXPECT_LT(entry.brotli.size(), entry.size + 16);
    if (entry.path.ends_with(".js")) {
      saw_js = true;
      EXPECT_EQ(r->content_type, "text/javascript; charset=utf-8");
    }
    if (entry.path.ends_with(".css")) {
      saw_css = true;
      EXPECT_EQ(r->content_type, "text/css; charset=utf-8");
    }
  }
  EXPECT_TRUE(saw_js);
  EXPECT_TRUE(saw_css);
}

TEST(ContentType, ByExtensionCaseInsensitively) {
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/a/b.JS", "text/javascript; charset=utf-8"},
      {"/x.css?x=1.png", "text/css; charset=utf-8"},
      {"/vite.svg", "image/svg+xml"},
      {"/icon.png", "image/png"},
      {"/m.webm", "video/webm"},
      {"/data.json", "application/json"},
      {"/noext", "application/octet-stream"},
      {"/dir.d/noext", "application/octet-stream"},
      {"/x.unknown", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

TEST(AssetTable, ACorruptEntryIsAnErrorNotGarbage) {
  static const std::uint8_t junk[] = {0xff, 0xfe, 0x00, 0x12, 0x34};
  const std::string page = "<p>hello</p>";
  std::vector<std::uint8_t> packed(BrotliEncoderMaxCompressedSize(page.size()));
  size_t n = packed.size();
  ASSERT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, page.size(),
                                    reinterpret_cast<const std::uint8_t*>(page.data()), &n,
                                    packed.data()));
  const Asset entries[] = {
      {"/index.html", {packed.data(), n}, page.size()},
      {"/broken.js", junk, 100},
      {"/short.js", {packed.data(), n}, page.size() + 1},  // recorded size disagrees
  };
  const AssetTable small{entries};
  auto ok = small.serve("/anything");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->bytes, page);
  for (const char* bad : {"/broken.js", "/short.js"}) {
    auto r = small.serve(bad);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), std::string("asset decompression failed: ") + bad);
  }
}

}  // namespace
}  // namespace mirvane::manifest
