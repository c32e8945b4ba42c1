/*
 * Answers a target path with the path of a small PNG, rendering one only when no stored file fits.
 * A request is trimmed and clamped, then stat decides: a missing target falls back to its copy in
 * "last", a directory gets no answer, and a file is looked up by a key made from its time and
 * size. New renders go to a temporary name, are renamed into place and then refresh the "last"
 * copy. Requests share the failure map, guarded by its mutex, and the thumbs folder. An empty
 * answer means no preview; errors come from the folder steps and the rename.
 */
#include "commands/previews/previews.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>

#include "commands/previews/path_text.h"
#include "commands/previews/preview_keys.h"
#include "fsutil/fsutil.h"

namespace mirvane::commands::previews {
namespace fs = std::filesystem;
namespace {

// Targets that no way could image, by key, with the modification time they had then. Grows
// only; a changed target gets a new key and is tried again.
std::mutex g_failures_mutex;
// Created at the first failure and not freed, so no destructor runs at exit while another thread
// may still be using it.
std::map<std::string, std::uint64_t>* g_failures = nullptr;

bool failed_before(const std::string& key, std::uint64_t mtime) {
  std::lock_guard lock(g_failures_mutex);
  if (!g_failures) return false;
  auto it = g_failures->find(key);
  return it != g_failures->end() && it->second == mtime;
}

void remember_failure(const std::string& key, std::uint64_t mtime) {
  std::lock_guard lock(g_failures_mutex);
  if (!g_failures) g_failures = new std::map<std::string, std::uint64_t>();
  (*g_failures)[key] = mtime;
}

bool is_file_there(const fs::path& p) {
  std::error_code ec;
  // The error_code form does not throw; a path that cannot be examined counts as absent.
  return fs::exists(p, ec);
}

// A name no other request uses: two requests for one key then never write the same file, and
// each result still reaches the shared name only by a rename.
fs::path temporary_name(const fs::path& thumbs, const std::string& key) {
  static std::atomic<std::uint64_t> counter{0};
  char buf[48];
  // The longest 64-bit number takes 20 characters, so pid, dash and counter need at most 41 of the
  // 48.
  auto* end = std::to_chars(buf, buf + 20, static_cast<long long>(::getpid())).ptr;
  *end++ = '-';
  end = std::to_chars(end, buf + sizeof buf, counter.fetch_add(1)).ptr;
  // The process id separates processes and the counter separates requests within one. Staying in
  // `thumbs` keeps the later rename inside one folder.
  return thumbs / (key + "." + std::string(buf, end) + ".tmp");
}

std::uint64_t mtime_ns(const struct stat& st) {
  // Times before 1970 count as 0, since a negative number of seconds would wrap to a huge unsigned
  // value. Otherwise 1 s and 5 ns give 1000000005.
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ULL +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
}

void log_render(std::string_view kind, std::string_view target, std::uint32_t size) {
  char digits[12];
  auto r = std::to_chars(digits, digits + sizeof digits, size);
  std::string line = "[cajon] preview ";
  line.append(kind).append(" \xC2\xB7 ").append(target).append(" \xC2\xB7 ");
  line.append(digits, r.ptr).append("px\n");
  // The whole line goes out in one call, so lines from parallel requests do not mix.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

void save_last_preview(const fs::path& file, std::string_view key_text, std::uint32_t size,
                       bool icon, bool force) {
  if (!file.has_parent_path()) return;
  const fs::path last = file.parent_path() / "last";
  std::error_code ec;
  fs::create_directories(last, ec);
  if (ec) return;
  const fs::path copy =
      last / (preview_cache_key(key_text, size) + (icon ? ".icon.png" : ".png"));
  // Cache hits pass force as false and only fill in a missing copy; a fresh render passes true and
  // replaces the older picture. A failed copy is ignored, because the thumbnail itself is already
  // in place.
  if (!force && is_file_there(copy)) return;
  fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec);
}

Result<std::optional<std::string>> get_preview(const shell::AppPtr& app, std::string_view path,
                                               std::uint32_t px) {
  return get_preview_with(*app, path, px, desktop_renderers(app), kFoldTargetCase);
}

Result<std::optional<std::string>> get_preview_with(shell::AppHandle& app, std::string_view path,
                                                    std::uint32_t px, const PreviewRenderers& ways,
                                                    bool fold_case) {
  using Answer = std::optional<std::string>;
  const std::string target = trim_white_space(path);
  if (target.empty()) return Answer{};
  if (target.starts_with("http://") || target.starts_with("https://")) return Answer{};
  const std::uint32_t size = clamp_preview_size(px);

  auto local = app.folder(shell::Folder::LocalData);
  if (!local) return make_error(local.error());
  const fs::path thumbs = *local / "cajon" / "thumbs";
  std::error_code ec;
  fs::create_directories(thumbs, ec);
  if (ec) return make_error(fsutil::os_error_text(ec));

  const std::string key_text = normalise_target(target, fold_case);
  // A NUL cannot be part of a file name; the system call would see a shorter, other path.
  const bool has_nul = target.find('\0') != std::string::npos;
  struct stat st {};
  // stat follows symbolic links, so a link whose target was removed is handled as gone too.
  if (has_nul || ::stat(target.c_str(), &st) != 0) {
    // The target has gone: its last copy still shows what it was.
    const std::string last = preview_cache_key(key_text, size);
    // The pixel size is part of this name, so a copy made at 128 does not answer a request for
    // 129.
    const fs::path png = thumbs / "last" / (last + ".png");
    if (is_file_there(png)) return Answer{answer_path_text(png)};
    const fs::path icon_png = thumbs / "last" / (last + ".icon.png");
    if (is_file_there(icon_png)) return Answer{answer_path_text(icon_png)};
    return Answer{};
  }
  if (S_ISDIR(st.st_mode)) return Answer{};

  const std::uint64_t mtime = mtime_ns(st);
  const std::string key =
      thumbnail_key(key_text, mtime, static_cast<std::uint64_t>(st.st_size), size);
  // Checked before rendering, so a target that defeated all the ways is not tried again until its
  // key changes.
  if (failed_before(key, mtime)) return Answer{};

  const fs::path png = thumbs / (key + ".png");
  if (is_file_there(png)) {
    save_last_preview(png, key_text, size, false, false);
    return Answer{answer_path_text(png)};
  }
  const fs::path icon_png = thumbs / (key + ".icon.png");
  if (is_file_there(icon_png)) {
    save_last_preview(icon_png, key_text, size, true, false);
    return Answer{answer_path_text(icon_png)};
  }

  const fs::path tmp = temporary_name(thumbs, key);
  fs::remove(tmp, ec);
  const char* kind = nullptr;
  // The ways run in order until one succeeds, and an unset one is skipped. One that returns true
  // must have written `tmp`, or the rename below fails.
  if (ways.desktop_image && ways.desktop_image(target, size, tmp)) {
    kind = "shell";
  } else if (ways.decoded_image && ways.decoded_image(target, size, tmp)) {
    kind = "shell";
  } else if (ways.icon && ways.icon(target, size, tmp)) {
    kind = "icon";
  }
  if (!kind) {
    // A way that failed may have left a partial file behind.
    fs::remove(tmp, ec);
    remember_failure(key, mtime);
    return Answer{};
  }
  // Comparing through string_view compares the characters, not the pointers.
  const bool is_icon = kind == std::string_view("icon");
  const fs::path final_name = is_icon ? icon_png : png;
  // The rename replaces an existing file in one step, so with two renders of one key the later
  // simply wins and readers never see half a picture.
  fs::rename(tmp, final_name, ec);
  if (ec) return make_error(fsutil::os_error_text(ec));
  save_last_preview(final_name, key_text, size, is_icon, true);
  log_render(kind, target, size);
  return Answer{answer_path_text(final_name)};
}

Result<bool> path_is_dir(std::string_view path) {
  // c_str() would end at the NUL, so "/tmp", NUL, "x" would be answered as "/tmp".
  if (path.find('\0') != std::string_view::npos) {
    return make_error("file name contained an unexpected NUL byte");
  }
  struct stat st {};
  // The copy supplies the terminating NUL a string_view may lack. A link to a directory answers
  // true, as stat follows it.
  if (::stat(std::string(path).c_str(), &st) != 0) {
    return make_error(fsutil::os_error_text(errno));
  }
  return S_ISDIR(st.st_mode);
}

}  // namespace mirvane::commands::previews
