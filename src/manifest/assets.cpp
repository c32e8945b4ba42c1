/*
 * Answers a request for an embedded file in three steps: cut the request down to its path, scan
 * the table for that path or the index page, and decompress the entry found into a new string. The
 * content type comes from the path of the entry that answered, so a request for a missing script
 * that fell back is labelled as HTML, not as JavaScript.
 */
#include "manifest/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>


namespace mirvane::manifest {
namespace {

constexpr std::string_view kFallback = "/index.html";

struct TypeByExtension {
  std::string_view extension;  // lower case, with the dot
  std::string_view type;
};

constexpr TypeByExtension kTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".txt", "text/plain; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".webm", "video/webm"},
    {".mp4", "video/mp4"},
    {".mp3", "audio/mpeg"},
    {".ogg", "audio/ogg"},
    {".wav", "audio/wav"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
    {".wasm", "application/wasm"},
};

// The path part of a request: the query and the fragment play no part in the lookup.
std::string_view path_part(std::string_view request) {
  const auto cut = request.find_first_of("?#");
  return cut == std::string_view::npos ? request : request.substr(0, cut);
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  path = path_part(path);
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: in "/dir.d/noext" the dot is at 4 and the
  // slash at 6, so the file has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext(path.substr(dot));
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& entry : kTypes) {
    if (entry.extension == ext) return entry.type;
  }
  return "application/octet-stream";
}

const Asset* AssetTable::find(std::string_view request) const {
  std::string_view path = path_part(request);
  const Asset* fallback = nullptr;
  for (const auto& entry : entries_) {
    if (entry.path == path) return &entry;
    // Only remembered, since an exact match may still come later in the table.
    if (entry.path == kFallback) fallback = &entry;
  }
  return fallback;
}

Result<ServedAsset> AssetTable::serve(std::string_view request) const {
  const Asset* asset = find(request);
  if (!asset) return make_error("asset decompression failed: " + std::string(kFallback));
  std::string bytes(asset->size, '\0');
  size_t decoded = bytes.size();
  const auto status = BrotliDecoderDecompress(
      asset->brotli.size(), asset->brotli.data(), &decoded,
      reinterpret_cast<std::uint8_t*>(bytes.data()));
  // The decoder sets `decoded` to the number of bytes it wrote. Comparing it catches a stream that
  // ends short of the recorded size, which would otherwise be served with trailing zero bytes.
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset->size) {
    return make_error("asset decompression failed: " + std::string(asset->path));
  }
  return ServedAsset{std::string(asset->path), std::string(content_type_for(asset->path)),
                     std::move(bytes)};
}

}  // namespace mirvane::manifest
