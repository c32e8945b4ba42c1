// The table of embedded front-end files: request path to Brotli-compressed bytes, and the lookup
// the app scheme answers with. The program's own table is generated at build time from the Vite
// output (front_end/front_end.h); tests build small ones.
//
// Lookup rules: the query ("?...") and fragment ("#...") of a request play no part; a path the
// table does not hold (including "/") is answered with "/index.html". The content type follows
// the file extension.
//
// Thread-agnostic: the table is static and immutable; `serve` decompresses into a fresh buffer
// on each call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace mirvane::manifest {

struct Asset {
  std::string_view path;                    // "/index.html", "/assets/index-<hash>.js"
  std::span<const std::uint8_t> brotli;     // compressed bytes (RFC 7932), static storage
  std::size_t size = 0;                     // decompressed size in bytes
};

struct ServedAsset {
  std::string path;          // the table path that answered (after the fallback)
  std::string content_type;  // e.g. "text/html; charset=utf-8"
  std::string bytes;         // decompressed content
};

class AssetTable {
 public:
  // `entries` must hold "/index.html"; it is not copied and must outlive the table.
  explicit AssetTable(std::span<const Asset> entries) : entries_(entries) {}

  // The entry answering `request` (a URL path, possibly with a query): the exact path, else
  // "/index.html". Never null for a table that holds "/index.html".
  const Asset* find(std::string_view request) const;

  // Looks up and decompresses. Error: "asset decompression failed: " + path (a corrupt table).
  Result<ServedAsset> serve(std::string_view request) const;

  std::span<const Asset> entries() const { return entries_; }

 private:
  std::span<const Asset> entries_;
};

// The content type for a path by its extension (case-insensitive); "application/octet-stream"
// for an unknown one. Text types carry "; charset=utf-8".
std::string_view content_type_for(std::string_view path);

}  // namespace mirvane::manifest
