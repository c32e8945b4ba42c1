// HTTP Range requests for the local-file scheme, so media elements can seek: one byte range per
// request, answered 206 with Content-Range, or 416 when it cannot be satisfied.
//
// Pure functions; thread-agnostic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirvane::shell {

struct ByteRange {
  std::uint64_t first = 0;  // inclusive
  std::uint64_t last = 0;   // inclusive
  std::uint64_t length() const { return last - first + 1; }
};

enum class RangeKind {
  Whole,          // no usable Range header: answer 200 with the whole file
  Partial,        // answer 206 with `range`
  Unsatisfiable,  // answer 416 with "Content-Range: bytes */size"
};

struct RangeAnswer {
  RangeKind kind = RangeKind::Whole;
  ByteRange range;  // Partial only
};

// Reads a Range header value for a resource of `size` bytes. Understands "bytes=a-b",
// "bytes=a-" (to the end) and "bytes=-n" (the last n bytes); a last position past the end is
// cut to the end. A header that is absent, malformed, of another unit or holds several ranges
// is ignored (Whole), as HTTP allows. A first position at or past the end, or "bytes=-0", is
// Unsatisfiable.
RangeAnswer parse_range(std::optional<std::string_view> header, std::uint64_t size);

// "bytes first-last/size" for a Partial answer.
std::string content_range(const ByteRange& range, std::uint64_t size);
// "bytes */size" for an Unsatisfiable answer.
std::string unsatisfied_content_range(std::uint64_t size);

}  // namespace mirvane::shell
