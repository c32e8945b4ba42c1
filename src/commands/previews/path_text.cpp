/*
 * Turns target paths into the forms used for hashing and for answers. Trimming walks code points
 * through ICU, folding lower-cases through ICU and then swaps slashes, and answers go through the
 * shared UTF-8 and prefix helpers.
 */
#include "commands/previews/path_text.h"

#include "commands/resources/resources.h"
#include "fsutil/fsutil.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <unicode/locid.h>

namespace mirvane::commands::previews {
namespace {

// Code point at byte offset i, advancing i; an invalid sequence yields a negative value.
UChar32 next_code_point(std::string_view s, std::size_t& i) {
  UChar32 c;
  std::int32_t pos = static_cast<std::int32_t>(i);
  // U8_NEXT moves on even over an invalid sequence, so the loops below end. It needs i to be below
  // the size.
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), pos, static_cast<std::int32_t>(s.size()), c);
  i = static_cast<std::size_t>(pos);
  return c;
}

}  // namespace

std::string trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    UChar32 c = next_code_point(s, next);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  // Scan forward, remembering where the last non-white code point ended.
  std::size_t end = begin;
  for (std::size_t i = begin; i < s.size();) {
    UChar32 c = next_code_point(s, i);
    // An invalid sequence counts as text. For "/a b " the end stops at 4, keeping the inner space.
    if (c < 0 || !u_isUWhiteSpace(c)) end = i;
  }
  return std::string(s.substr(begin, end - begin));
}

std::string fold_path_text(std::string_view text) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // The root locale keeps keys independent of the user's language.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string answer_path_text(const std::filesystem::path& path) {
  return commands::resources::strip_verbatim_prefix(fsutil::utf8_lossy(path.native()));
}

}  // namespace mirvane::commands::previews
