#include "commands/companion/companion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <set>

#include "commands/storage/storage.h"
#include "desktop/topmost/suspension.h"
#include "fsutil/fsutil.h"

namespace mirvane::commands::companion {
namespace fs = std::filesystem;
namespace {

std::string lossy_text(const fs::path& p) {
  const std::string& raw = p.native();
  if (fsutil::is_valid_utf8(raw)) return raw;
  std::string out;
  for (std::int32_t i = 0, n = static_cast<std::int32_t>(raw.size()); i < n;) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(raw.data()), i, n, c);
    if (c < 0) out += "\xEF\xBF\xBD";
    else out.append(raw, start, i - start);
  }
  return out;
}

// Whether something is at `path`, links followed. A name with a NUL names nothing: the system
// call would look at a shorter, other name.
bool something_at(const fs::path& path) {
  if (path.native().find('\0') != std::string::npos) return false;
  std::error_code ec;
  return fs::exists(path, ec);
}

Result<fs::path> companion_folder(shell::AppHandle& app) {
  auto data = app.folder(shell::Folder::AppData);
  if (!data) return make_error(data.error());
  return *data / "companion";
}

// The built-in media are .webm and .png only, matched byte for byte: a ".gif" or an upper-case
// extension among the installed files is not part of the character.
bool is_builtin_media_name(const std::string& name) {
  return fsutil::is_valid_utf8(name) && (name.ends_with(".webm") || name.ends_with(".png"));
}

// Suffix test on the lower-cased name. Only ASCII letters matter for these suffixes (no other
// character lower-cases to one of "g", "i", "f", "w", "e", "b", "m", "p", "n"), so ASCII
// folding of the name's tail gives the full lower-casing's answer.
bool has_character_suffix(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name.ends_with(".gif") || name.ends_with(".webm") || name.ends_with(".png");
}

// Entries of a folder that can be listed, in listing order; unreadable entries are passed over.
template <typename Fn>
void for_each_entry(const fs::path& folder, Fn&& fn) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    fn(it->path());
  }
}

std::vector<fs::path> builtin_candidate_folders(const fs::path& companion, const fs::path& resource) {
  std::vector<fs::path> folders{companion, resource / "resources" / "companion",
                                resource / "companion"};
#ifdef MIRVANE_DEV_SOURCE_DIR
  // Development builds: the media straight from this source tree.
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) cwd.clear();
  folders.push_back(cwd / MIRVANE_DEV_PROJECT_FOLDER / "resources" / "companion");
  folders.push_back(fs::path(MIRVANE_DEV_SOURCE_DIR) / "resources" / "companion");
#endif
  return folders;
}

bool is_letter_or_digit(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string decimal(std::uint64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, r.ptr);
}

enum class Copy { done, name_taken, failed };

// Creates `dest` exclusively (an existing name, a link included, is never followed or
// replaced) and fills it from the open source; a partial copy is removed.
Copy copy_exclusive(int src, const fs::path& dest) {
  const int out = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) return errno == EEXIST ? Copy::name_taken : Copy::failed;
  bool ok = ::lseek(src, 0, SEEK_SET) == 0;
  char buf[1 << 16];
  while (ok) {
    const ssize_t n = ::read(src, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      done += w;
    }
  }
  if (::close(out) != 0) ok = false;
  if (!ok) ::unlink(dest.c_str());
  return ok ? Copy::done : Copy::failed;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// One chosen file: the stored name, or nullopt when it is turned away.
std::optional<std::string> import_one(const fs::path& chosen, const fs::path& custom) {
  if (!chosen.is_absolute() || !chosen.has_filename()) return std::nullopt;
  const std::string file_name = chosen.filename().native();
  if (!fsutil::is_valid_utf8(file_name)) return std::nullopt;
  auto parts = split_character_file_name(file_name);
  if (!parts) return std::nullopt;
  const std::string base = clean_character_base_name(parts->stem);

  Fd src{::open(chosen.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat st {};
  if (src.fd < 0 || ::fstat(src.fd, &st) != 0) return std::nullopt;
  if (static_cast<std::uint64_t>(st.st_size) > kMaxCharacterBytes) return std::nullopt;
  // The name alone is no picture: an empty or renamed file would be shown as nothing at all.
  char head[kCharacterHeadBytes];
  ssize_t got;
  do {
    got = ::pread(src.fd, head, sizeof head, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0 || !character_head_matches(parts->extension, std::string_view(head, got)))
    return std::nullopt;

  // Two imports may pick the same free name at the same moment; the exclusive create makes
  // the loser move on to the next counter instead of overwriting the winner's copy.
  for (std::uint64_t counter = 0;; ++counter) {
    const std::string name =
        counter == 0 ? base + "." + parts->extension
                     : base + "-" + decimal(counter) + "." + parts->extension;
    switch (copy_exclusive(src.fd, custom / name)) {
      case Copy::done: return name;
      case Copy::failed: return std::nullopt;
      case Copy::name_taken: break;
    }
  }
}

}  // namespace

bool is_valid_character_name(std::string_view name) {
  return !name.empty() && name.find_first_of("/\\:") == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

std::optional<StemAndExtension> split_character_file_name(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string ext(file_name.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (ext != "gif" && ext != "webm" && ext != "png") return std::nullopt;
  return StemAndExtension{std::string(file_name.substr(0, dot)), ext};
}

bool character_head_matches(std::string_view extension, std::string_view head) {
  if (extension == "png") return head.starts_with("\x89PNG\r\n\x1A\n");
  if (extension == "gif") return head.starts_with("GIF87a") || head.starts_with("GIF89a");
  if (extension == "webm") return head.starts_with("\x1A\x45\xDF\xA3");
  return false;
}

std::string clean_character_base_name(std::string_view stem) {
  std::u32string kept;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(stem.data());
  for (std::int32_t i = 0, n = static_cast<std::int32_t>(stem.size()); i < n;) {
    UChar32 c;
    U8_NEXT(bytes, i, n, c);
    if (c < 0) continue;
    if (c == ' ' || c == '-' || c == '_' || is_letter_or_digit(c)) kept.push_back(static_cast<char32_t>(c));
  }
  // Only the space survives as white space, so trimming spaces trims all of it.
  const auto first = kept.find_first_not_of(U' ');
  kept = first == std::u32string::npos ? std::u32string()
                                       : kept.substr(first, kept.find_last_not_of(U' ') - first + 1);
  std::u32string single;
  for (char32_t c : kept) {
    if (c == U' ' && !single.empty() && single.back() == U' ') continue;
    single.push_back(c);
  }
  if (single.empty()) return "character";
  if (single.size() > 60) single.resize(60);
  std::string out;
  for (char32_t c : single) {
    char buf[4];
    std::int32_t len = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<std::uint8_t*>(buf), len, static_cast<UChar32>(c));
    out.append(buf, static_cast<std::size_t>(len));
  }
  return out;
}

Result<std::vector<std::string>> ensure_companion_videos(shell::AppHandle& app) {
  auto companion = companion_folder(app);
  if (!companion) return make_error(companion.error());
  if (auto made = fsutil::make_private_folders(*companion); !made) return make_error(made.error());
  auto resource = app.folder(shell::Folder::Resource);
  if (!resource) return make_error(resource.error());

  for_each_entry(*resource / "resources" / "companion", [&](const fs::path& src) {
    const std::string name = src.filename().native();
    if (!is_builtin_media_name(name)) return;
    const fs::path target = *companion / name;
    // Anything already there (or that cannot be examined) is the user's copy: left alone.
    std::error_code e;
    if (fs::symlink_status(target, e).type() != fs::file_type::not_found) return;
    fs::copy_file(src, target, fs::copy_options::none, e);
  });

  std::vector<std::string> paths;
  std::set<std::string> seen;
  for (const auto& folder : builtin_candidate_folders(*companion, *resource)) {
    for_each_entry(folder, [&](const fs::path& entry) {
      if (!is_builtin_media_name(entry.filename().native())) return;
      const std::string text = entry.native();
      if (!fsutil::is_valid_utf8(text)) return;
      if (seen.insert(text).second) paths.push_back(text);
    });
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

Result<std::vector<std::string>> init_companion_videos(const shell::AppPtr& app) {
  return ensure_companion_videos(*app);
}

Result<std::string> get_companion_video_path(const shell::AppPtr& app, const std::string& filename) {
  auto companion = companion_folder(*app);
  if (!companion) return make_error(companion.error());
  const Error missing = make_error("Video not found: " + filename);
  if (filename.find_first_of("/\\:") != std::string::npos || filename.find("..") != std::string::npos) {
    return missing;
  }
  const fs::path path = *companion / filename;
  if (!something_at(path)) return missing;
  return lossy_text(path);
}

Result<std::vector<std::string>> list_companion_characters(const shell::AppPtr& app) {
  auto companion = companion_folder(*app);
  if (!companion) return make_error(companion.error());
  std::vector<std::string> names;
  for_each_entry(*companion / "custom", [&](const fs::path& entry) {
    std::string name = entry.filename().native();
    if (fsutil::is_valid_utf8(name) && has_character_suffix(name)) names.push_back(std::move(name));
  });
  std::sort(names.begin(), names.end());
  return names;
}

Result<void> delete_companion_character(const shell::AppPtr& app, const std::string& name) {
  if (name == kDefaultCharacter || !is_valid_character_name(name)) {
    return make_error("invalid character name");
  }
  auto companion = companion_folder(*app);
  if (!companion) return make_error(companion.error());
  const fs::path path = *companion / "custom" / name;
  if (!something_at(path)) return {};
  // Removed as a file only: a folder of that name is refused, not emptied.
  if (::unlink(path.c_str()) != 0) return make_error("error deleting: " + fsutil::os_error_text(errno));
  return {};
}

Result<std::vector<std::string>> get_companion_assets(const shell::AppPtr& app) {
  std::vector<std::string> wanted;
  if (auto config = storage::load_config(*app)) wanted = config->companionCharacters;

  std::vector<std::string> paths;
  bool builtin = false;
  for (const auto& entry : wanted) {
    if (entry == kDefaultCharacter) {
      builtin = true;
      continue;
    }
    if (!is_valid_character_name(entry)) continue;
    auto companion = companion_folder(*app);
    if (!companion) continue;
    const fs::path path = *companion / "custom" / entry;
    if (something_at(path) && fsutil::is_valid_utf8(path.native())) paths.push_back(path.native());
  }
  if (builtin) {
    auto videos = ensure_companion_videos(*app);
    if (!videos) return make_error(videos.error());
    paths.insert(paths.end(), videos->begin(), videos->end());
  }
  return paths;
}

Result<records::CompanionImportResult> import_companion_character(const shell::AppPtr& app) {
  // Held to the end of the body, so the settings window is back on top before the reply.
  constexpr std::string_view kOwner = "configurator";
  auto suspension = desktop::suspend_topmost(app, std::string(kOwner));

  shell::DialogOptions options;
  options.filters.push_back({std::string(kImportFilterName), {"gif", "webm", "png"}});
  options.multiple = true;
  const auto chosen = app->open_dialog(kOwner, options);
  records::CompanionImportResult result;
  if (!chosen || chosen->empty()) return result;

  auto companion = companion_folder(*app);
  if (!companion) return make_error(companion.error());
  const fs::path custom = *companion / "custom";
  if (auto made = fsutil::make_private_folders(custom); !made) return make_error(made.error());

  for (const auto& file : *chosen) {
    if (auto name = import_one(file, custom)) {
      result.names.push_back(std::move(*name));
    } else {
      ++result.skipped;
    }
  }
  return result;
}

}  // namespace mirvane::commands::companion
