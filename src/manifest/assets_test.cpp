/*
 * Checks lookup, content types and decompression against small tables compressed on the spot with
 * the Brotli encoder, so no generated front end is needed. The first two tests share one table,
 * built on first use and kept until the program ends. The corrupt-entry test lays out its own
 * entries, because it needs recorded sizes and bytes that disagree. Type lookup is also tested
 * alone, on bare paths.
 */
#include "manifest/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

namespace mirvane::manifest {
namespace {

// A table as the generator writes one: each entry Brotli-compressed, with its size.
class SmallTable {
 public:
  // Works in two passes because an Asset only views its path and bytes. While the vectors still
  // grow, a reallocation moves the strings, and a short path stored inside its string object would
  // leave its view dangling; the entries are therefore made once all paths are in place.
  explicit SmallTable(std::initializer_list<std::pair<const char*, std::string>> files) {
    for (const auto& [path, text] : files) {
      std::vector<std::uint8_t> packed(BrotliEncoderMaxCompressedSize(text.size()));
      // On the way in, the room in the buffer; on the way out, the compressed length, to which the
      // buffer is then cut.
      size_t n = packed.size();
      EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                        reinterpret_cast<const std::uint8_t*>(text.data()), &n,
                                        packed.data()));
      packed.resize(n);
      packed_.push_back(std::move(packed));
      texts_.emplace_back(text);
      paths_.emplace_back(path);
    }
    for (std::size_t i = 0; i < paths_.size(); ++i)
      entries_.push_back(Asset{paths_[i], packed_[i], texts_[i].size()});
  }
  // The result views `entries_`, so this object must outlive it.
  AssetTable table() const { return AssetTable{entries_}; }

 private:
  std::vector<std::string> paths_, texts_;
  std::vector<std::vector<std::uint8_t>> packed_;
  std::vector<Asset> entries_;
};

const std::string kPage = "<!doctype html><html lang=\"en\"><div id=\"root\"></div></html>";

// With the index page second, requests for the last two entries prove that the search goes on past
// the fallback.
const SmallTable& front_end() {
  static const SmallTable t{{"/assets/index-a1.js", "console.log(1)"},
                            {"/index.html", kPage},
                            {"/assets/index-b2.css", "body{}"},
                            {"/logo.svg", "<svg/>"}};
  return t;
}

TEST(AssetTable, UnknownPathsAndTheRootFallBackToIndexAndTheQueryIsIgnored) {
  const AssetTable table = front_end().table();
  // The query is cut first, so "/?window=palette&cat=extras" is looked up as "/", which is no
  // entry, while "/index.html#frag" becomes an exact match. The empty request matches nothing and
  // falls back too.
  for (const char* request : {"/", "/nope.js", "/assets/missing.css", "/index.html?window=configurator",
                              "/?window=palette&cat=extras", "/index.html#frag", ""}) {
    auto r = table.serve(request);
    ASSERT_TRUE(r.ok()) << request;
    EXPECT_EQ(r->path, "/index.html") << request;
    EXPECT_EQ(r->content_type, "text/html; charset=utf-8") << request;
    EXPECT_EQ(r->bytes, kPage) << request;
  }
}

TEST(AssetTable, EveryEntryDecompressesToItsSizeWithTheTypeOfItsExtension) {
  const AssetTable table = front_end().table();
  struct Case {
    const char* request;
    const char* path;
    const char* type;
    const char* bytes;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"/assets/index-a1.js?v=1", "/assets/index-a1.js", "text/javascript; charset=utf-8",
            "console.log(1)"},
           {"/assets/index-b2.css", "/assets/index-b2.css", "text/css; charset=utf-8", "body{}"},
           {"/logo.svg#x", "/logo.svg", "image/svg+xml", "<svg/>"},
       }) {
    auto r = table.serve(c.request);
    ASSERT_TRUE(r.ok()) << c.request;
    EXPECT_EQ(r->path, c.path);
    EXPECT_EQ(r->content_type, c.type);
    EXPECT_EQ(r->bytes, c.bytes);
  }
}

TEST(ContentType, ByExtensionCaseInsensitively) {
  struct Case {
    const char* path;
    const char* type;
  };
  // "/x.css?x=1.png" shows why the query is cut before the dot is sought: the last dot of the
  // whole string would give ".png".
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
  // "/short.js" holds a valid stream of 12 bytes but records 13, so decoding succeeds and only the
  // length comparison in `serve` rejects it.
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
