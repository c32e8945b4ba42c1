#include "fsutil/fsutil.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvane::fsutil {

namespace {

std::atomic<BeforeRenameHook> g_before_rename{nullptr};

std::string decimal(long long v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

// The C locale's message table, so the text does not follow the locale GTK set.
const char* c_locale_message(int errnum) {
  static locale_t c_loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (c_loc != static_cast<locale_t>(0)) return strerror_l(errnum, c_loc);
  return nullptr;
}

int write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

std::string os_error_text(int errnum) {
  std::string msg;
  if (const char* m = c_locale_message(errnum)) {
    msg = m;
  } else {
    char buf[256];
    // GNU strerror_r returns the message pointer (which may not be buf).
    msg = ::strerror_r(errnum, buf, sizeof buf);
  }
  return msg + " (os error " + decimal(errnum) + ")";
}

std::string os_error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return os_error_text(ec.value());
  return ec.message();
}

namespace {

// Length of the well-formed sequence at p, or 0 when the bytes there are not one.
std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  unsigned char c = *p;
  if (c < 0x80) return 1;
  int need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;       // overlong
    else if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;       // overlong
    else if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (end - p - 1 < need) return 0;  // truncated sequence
  for (int i = 1; i <= need; ++i) {
    unsigned char b = p[i];
    if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return 0;
  }
  return static_cast<std::size_t>(need) + 1;
}

}  // namespace

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    std::size_t n = utf8_sequence_length(p, end);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++p;
    } else {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    std::size_t n = utf8_sequence_length(p, end);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return make_error(os_error_text(errno));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return make_error(os_error_text(e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

Result<std::string> read_file_utf8(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return make_error(std::string(kInvalidUtf8Text));
  return bytes;
}

Result<void> write_file_atomic(const std::filesystem::path& requested, std::string_view bytes) {
  // A settings file that is a link (kept with the user's dotfiles) stays a link: the file it
  // points at is the one replaced, as a write in place would have done.
  std::filesystem::path path = requested;
  {
    std::error_code ec;
    if (std::filesystem::is_symlink(requested, ec)) {
      auto target = std::filesystem::weakly_canonical(requested, ec);
      if (!ec) path = target;
    }
  }
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  // A unique sibling per write: mkstemp needs a mutable template ending in XXXXXX.
  std::string tmpl = (dir / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return make_error(os_error_text(errno));
  const std::filesystem::path tmp = tmpl;

  auto fail = [&](int e) -> Result<void> {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    return make_error(os_error_text(e));
  };

  // mkstemp creates 0600; a settings file is as readable as one written by a plain create.
  mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st;
  mode_t mode = (::stat(path.c_str(), &st) == 0) ? (st.st_mode & 07777) : (0666 & ~mask);
  ::fchmod(fd, mode);

  if (int e = write_all(fd, bytes)) return fail(e);
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    fd = -1;
    return fail(errno);
  }
  fd = -1;
  if (auto hook = g_before_rename.load()) {
    if (int e = hook(tmp, path)) return fail(e);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(errno);

  // The rename itself lives in the folder; flushing it makes the new name durable. A folder
  // that refuses fsync (some network file systems) does not undo a write that already happened.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

Result<void> write_file(const std::filesystem::path& path, std::string_view bytes, bool sync) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return make_error(os_error_text(errno));
  int e = write_all(fd, bytes);
  if (!e && sync && ::fsync(fd) != 0) e = errno;
  if (::close(fd) != 0 && !e) e = errno;
  if (e) return make_error(os_error_text(e));
  return {};
}

namespace {

// mkdir(2) with mode 0700 exactly: the umask may have taken some of the owner's bits.
int mkdir_private(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0) return errno;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    (void)::fchmod(fd, 0700);
    ::close(fd);
  }
  return 0;
}

// 0 once `folder` is a folder, made as make_private_folders makes it; else the errno.
int make_private_folder(const std::filesystem::path& folder) {
  int e = mkdir_private(folder);
  if (e == ENOENT) {
    const std::filesystem::path parent = folder.parent_path();
    if (parent.empty() || parent == folder) return e;
    if (const int above = make_private_folder(parent)) return above;
    e = mkdir_private(folder);
  }
  if (e != EEXIST) return e;
  // Made meanwhile, or there before: a folder will do, or a link to one, as it would for
  // std::filesystem::create_directories.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace

Result<void> make_private_folders(const std::filesystem::path& folder) {
  if (const int e = make_private_folder(folder)) return make_error(os_error_text(e));
  return {};
}

Result<void> rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return make_error(os_error_text(errno));
  return {};
}

int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (auto hook = g_before_rename.load()) {
    if (int e = hook(from, to)) return e;
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without RENAME_NOREPLACE: link refuses an existing name just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

void set_before_rename_hook_for_tests(BeforeRenameHook hook) { g_before_rename.store(hook); }

}  // namespace mirvane::fsutil
