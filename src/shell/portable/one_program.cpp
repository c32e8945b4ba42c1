#include "shell/portable/one_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "codec/siphash.h"
#include "fsutil/fsutil.h"

namespace mirvane::shell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using OwnGroup = std::function<bool(unsigned gid, unsigned uid)>;

constexpr codec::SipKey kNameKey = {'m', 'i', 'r', 'v', 'a', 'n', 'e', '-',
                                    'o', 'n', 'e', '-', 'p', 'r', 'o', 'g'};
constexpr std::string_view kShown = "shown ";
constexpr std::string_view kEnding = "ending";
// A holder that ended between a claim and the hand-over frees its lock at once, and one that has
// just taken the lock listens a few system calls later; a lock still held with nobody listening
// after this many tries is a program that cannot be reached.
constexpr int kClaimAttempts = 40;
constexpr std::chrono::milliseconds kClaimPause{25};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Why the folder `st` describes is not one only `uid` can reach; nothing when it is. What its
// group may do counts as the user's own when that group is the user's alone.
std::optional<std::string> not_private(const struct stat& st, unsigned uid,
                                       const OwnGroup& own_group = users_own_group) {
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != uid) return "belongs to another user";
  if ((st.st_mode & 007) != 0 || ((st.st_mode & 070) != 0 && !own_group(st.st_gid, uid)))
    return "is open to other users";
  return std::nullopt;
}

// Why another user could make or replace a folder inside the folder `st` describes; nothing when
// none can: it is `uid`'s, and only `uid` (or the user's own group) may write in it, or, as in a
// shared sticky folder, nobody may remove or rename what another user made there.
std::optional<std::string> not_only_writable_by(const struct stat& st, unsigned uid,
                                                const OwnGroup& own_group) {
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != uid) return "belongs to another user";
  if ((st.st_mode & S_ISVTX) != 0) return std::nullopt;
  if ((st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && !own_group(st.st_gid, uid)))
    return "is open to other users";
  return std::nullopt;
}

// Marks a file of the claim sticky, which a periodic clean-up (systemd-tmpfiles) leaves alone, as
// it would have to for a data folder kept where one runs (a kiosk's or a test's under /tmp). A
// file left unmarked still holds the claim; only a clean-up could then take it away.
void keep_from_clean_up(int dir, const std::string& name) {
  (void)::fchmodat(dir, name.c_str(), S_ISVTX | S_IRUSR | S_IWUSR, 0);
}

// The claim's folder, opened for the calls that follow and checked as opened.
Result<int> open_place(const InstancePlace& place, unsigned uid) {
  Fd dir(::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return make_error(place.folder.string() + ": " + fsutil::os_error_text(errno));
  struct stat st {};
  if (::fstat(dir.get(), &st) != 0)
    return make_error(place.folder.string() + ": " + fsutil::os_error_text(errno));
  if (auto why = not_private(st, uid)) return make_error(place.folder.string() + " " + *why);
  return dir.release();
}

// The socket's address through the opened folder: it names the very folder that was checked,
// and stays short however long the folder's path is.
socklen_t socket_address(int dir, const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string path = "/proc/self/fd/" + std::to_string(dir) + "/" + name + ".sock";
  const std::size_t n = std::min(path.size(), sizeof addr.sun_path - 1);
  std::memcpy(addr.sun_path, path.data(), n);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + n + 1);
}

std::optional<ucred> peer_of(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
  return cred;
}

// The process the holder wrote in its lock; 0 when there is none to read, or the one written
// has ended (a holder on a read-only disk cannot write its own).
long holder_in(int lock) {
  char buf[32];
  const ssize_t n = ::pread(lock, buf, sizeof buf, 0);
  long pid = 0;
  if (n > 0) std::from_chars(buf, buf + n, pid);
  if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return 0;
  return pid;
}

// Writes this process's number into the lock file `name` in `dir`, through a descriptor of its
// own that closes at once: the lock belongs to the other one, and stays.
void write_holder(int dir, const std::string& name) {
  // Only the lines of later starts read it: a failure (a read-only disk) costs them the number.
  Fd out(::openat(dir, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (out.get() < 0) return;
  // Always the same width, so that it replaces the last holder's in place: a file cut to nothing
  // and written again is flushed to disk as it closes on some file systems (ext4), which costs a
  // start milliseconds.
  char buf[21];
  std::memset(buf, ' ', sizeof buf);
  std::to_chars(buf, buf + sizeof buf - 1, static_cast<long>(::getpid()));
  buf[sizeof buf - 1] = '\n';
  (void)!::pwrite(out.get(), buf, sizeof buf, 0);
}

std::chrono::milliseconds left_until(Clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

// Reads up to a newline within the deadline. Empty with `closed` set: the other side closed
// (or reset) the connection; empty without: nothing came in time.
std::string read_line(int fd, Clock::time_point deadline, bool& closed) {
  std::string line;
  closed = false;
  for (;;) {
    const auto left = left_until(deadline);
    if (left.count() <= 0) return {};
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      closed = true;
      return {};
    }
    line.append(buf, static_cast<std::size_t>(n));
    if (const auto end = line.find('\n'); end != std::string::npos) {
      line.resize(end);
      return line;
    }
    if (line.size() > 4096) return line;
  }
}

// Waits within the deadline for the other side to close the connection: true once it has.
bool wait_closed(int fd, Clock::time_point deadline) {
  for (;;) {
    bool closed = false;
    const std::string more = read_line(fd, deadline, closed);
    if (closed) return true;
    if (more.empty()) return false;
  }
}

}  // namespace

std::string instance_name(const fs::path& data_folder) {
  std::error_code ec;
  fs::path folder = fs::absolute(data_folder, ec);
  if (ec) folder = data_folder;
  fs::path canonical = fs::weakly_canonical(folder, ec);
  if (ec) canonical = folder.lexically_normal();
  std::string text = canonical.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return codec::hash_hex(codec::siphash24(kNameKey, {bytes, text.size()}));
}

Result<fs::path> instance_folder(const fs::path& data_folder, unsigned uid, const OwnGroup& own_group) {
  if (!data_folder.is_absolute()) return make_error(data_folder.string() + " is not an absolute folder");
  if (auto made = fsutil::make_private_folders(data_folder); !made)
    return make_error(data_folder.string() + ": " + made.error());
  // From here on through the opened data folder, checked as opened: the claim protects what this
  // very folder holds, and no other user can make the claim's folder in it before us, or swap
  // ours for theirs.
  Fd data(::open(data_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (data.get() < 0) return make_error(data_folder.string() + ": " + fsutil::os_error_text(errno));
  struct stat st {};
  if (::fstat(data.get(), &st) != 0)
    return make_error(data_folder.string() + ": " + fsutil::os_error_text(errno));
  if (auto why = not_only_writable_by(st, uid, own_group))
    return make_error(data_folder.string() + " " + *why);
  constexpr const char* kSub = "instance";
  const fs::path folder = data_folder / kSub;
  const bool made = ::mkdirat(data.get(), kSub, 0700) == 0;
  if (!made && errno != EEXIST) return make_error(folder.string() + ": " + fsutil::os_error_text(errno));
  Fd fd(::openat(data.get(), kSub, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return make_error(folder.string() + ": " + fsutil::os_error_text(errno));
  // Exactly 0700: the umask may have taken some of the owner's bits.
  if (made) (void)::fchmod(fd.get(), 0700);
  if (::fstat(fd.get(), &st) != 0) return make_error(folder.string() + ": " + fsutil::os_error_text(errno));
  if (auto why = not_private(st, uid, own_group)) return make_error(folder.string() + " " + *why);
  return folder;
}

std::string display_of(std::string_view name) {
  const auto colon = name.rfind(':');
  if (colon == std::string_view::npos) return std::string(name);
  const auto dot = name.find('.', colon);
  return std::string(name.substr(0, dot));
}

Claim claim_instance(const InstancePlace& place, unsigned uid) {
  auto opened = open_place(place, uid);
  if (!opened) return Claim{Claim::State::Unavailable, -1, -1, 0, opened.error()};
  Fd dir(*opened);
  const std::string lock_name = place.name + ".lock";
  // Open for reading alone, all that a lock needs: a file held open for writing for as long as the
  // program runs would keep its disk from being remounted read-only, and on a disk turned
  // read-only the file an earlier holder made still opens so, and still takes the lock.
  Fd lock(::openat(dir.get(), lock_name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (lock.get() < 0) return Claim{Claim::State::Unavailable, -1, -1, 0, fsutil::os_error_text(errno)};
  int locked;
  do locked = ::flock(lock.get(), LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int e = errno;
    if (e == EWOULDBLOCK) return Claim{Claim::State::Taken, -1, -1, holder_in(lock.get()), {}};
    return Claim{Claim::State::Unavailable, -1, -1, 0, fsutil::os_error_text(e)};
  }
  write_holder(dir.get(), lock_name);
  keep_from_clean_up(dir.get(), lock_name);
  // The lock alone keeps a second program away; the socket only lets later starts ask for the
  // dock. One that cannot be made (a read-only disk) leaves the claim held but out of reach: a
  // later start then ends with a line, as it does for a holder that does not answer.
  const std::string socket_name = place.name + ".sock";
  const auto unreachable = [&](int e) {
    return Claim{Claim::State::Claimed, -1, lock.release(), 0,
                 (place.folder / socket_name).string() + ": " + fsutil::os_error_text(e)};
  };
  // The lock's holder alone touches the socket's file: one a crashed holder left goes.
  if (::unlinkat(dir.get(), socket_name.c_str(), 0) != 0 && errno != ENOENT) return unreachable(errno);
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return unreachable(errno);
  sockaddr_un addr;
  const socklen_t len = socket_address(dir.get(), place.name, addr);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd.get(), 16) != 0)
    return unreachable(errno);
  keep_from_clean_up(dir.get(), socket_name);
  return Claim{Claim::State::Claimed, fd.release(), lock.release(), 0, {}};
}

Answer hand_over(const InstancePlace& place, unsigned uid, const HandOverBounds& bounds,
                 const std::function<void(long pid)>& on_ending) {
  const auto deadline = Clock::now() + bounds.answer;
  // Checked as the claim checks it: a folder swapped since is nobody's to answer in.
  auto opened = open_place(place, uid);
  if (!opened) return Answer{Answer::State::Gone, {}, 0};
  Fd dir(*opened);
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return Answer{Answer::State::Gone, {}, 0};
  // A connect waits in the holder's backlog when it is full, up to the send timeout.
  const auto ms = bounds.answer.count();
  timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
  setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_un addr;
  const socklen_t len = socket_address(dir.get(), place.name, addr);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    const int e = errno;
    if (e == EAGAIN || e == ETIMEDOUT || e == EINPROGRESS) return Answer{Answer::State::Silent, {}, 0};
    return Answer{Answer::State::Gone, {}, 0};
  }
  const auto peer = peer_of(fd.get());
  const long pid = peer ? peer->pid : 0;
  if (!peer || peer->uid != ::getuid()) return Answer{Answer::State::NotOurs, {}, pid};

  bool closed = false;
  const std::string reply = read_line(fd.get(), deadline, closed);
  // Closed without an answer: the holder ended while this start waited.
  if (closed) return Answer{Answer::State::Gone, {}, pid};
  if (reply == kEnding) {
    if (on_ending) on_ending(pid);
    if (wait_closed(fd.get(), Clock::now() + bounds.ending)) return Answer{Answer::State::Gone, {}, pid};
    return Answer{Answer::State::Ending, {}, pid};
  }
  if (reply.rfind(kShown, 0) != 0) return Answer{Answer::State::Silent, {}, pid};
  return Answer{Answer::State::Shown, reply.substr(kShown.size()), pid};
}

Asked answer_second_start(int fd, std::string_view display, bool ending,
                          const std::function<void()>& show) {
  Fd peer_fd(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (peer_fd.get() < 0) return {};
  const auto peer = peer_of(peer_fd.get());
  if (!peer || peer->uid != ::getuid()) return {};
  std::string line;
  if (ending) {
    line = std::string(kEnding) + "\n";
  } else {
    show();
    line = std::string(kShown) + std::string(display) + "\n";
  }
  // A few bytes into an empty socket buffer: never short.
  (void)!::send(peer_fd.get(), line.data(), line.size(), MSG_NOSIGNAL);
  if (ending) return Asked{Asked::What::Ending, peer_fd.release()};
  return Asked{Asked::What::Shown, -1};
}

// Whatever keeps this start from knowing that it runs alone refuses it: a program of ours that
// cannot be found, reached or told may still write, and a second one would undo it.
Start decide_start(Claim::State claim, const std::optional<Answer>& answer, bool same_display) {
  switch (claim) {
    case Claim::State::Claimed: return Start::Run;
    case Claim::State::Unavailable: return Start::Refuse;
    case Claim::State::Taken: break;
  }
  if (!answer) return Start::Refuse;
  switch (answer->state) {
    case Answer::State::Shown: return same_display ? Start::HandedOver : Start::Refuse;
    // Another user's process answers for the claim: nothing to hand over to, and no telling
    // whether a program of ours runs.
    case Answer::State::NotOurs:
    case Answer::State::Silent:
    case Answer::State::Ending: return Start::Refuse;
    case Answer::State::Gone: return Start::Retry;
  }
  return Start::Refuse;
}

StartPlan start_as_one_program(const fs::path& data_folder, std::string_view display, unsigned uid,
                               const HandOverBounds& bounds,
                               const std::function<void(const std::string&)>& say) {
  const std::string settings = "with the settings in " + data_folder.string();
  const std::string not_starting = "; not starting";
  auto folder = instance_folder(data_folder, uid);
  if (!folder)
    return StartPlan{Start::Refuse, -1, -1,
                     "cannot make sure that Mirvane runs only once " + settings + ": " +
                         folder.error() + not_starting};
  const InstancePlace place{*folder, instance_name(data_folder)};
  long holder = 0;
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kClaimPause);
    Claim claim = claim_instance(place, uid);
    std::optional<Answer> answer;
    if (claim.state == Claim::State::Taken) {
      answer = hand_over(place, uid, bounds, [&](long pid) {
        if (say)
          say("Mirvane " + settings + " is ending (process " + std::to_string(pid) +
              "): this start waits for it to end");
      });
      holder = answer->pid != 0 ? answer->pid : claim.holder;
    }
    const bool same = answer && display_of(answer->display) == display_of(display);
    const std::string process = holder > 0 ? " (process " + std::to_string(holder) + ")" : "";
    switch (decide_start(claim.state, answer, same)) {
      case Start::Run:
        if (claim.fd < 0)
          return StartPlan{Start::Run, -1, claim.lock,
                           "later starts cannot ask Mirvane for its dock " + settings + ": " + claim.error};
        return StartPlan{Start::Run, claim.fd, claim.lock, {}};
      case Start::Retry: continue;
      case Start::HandedOver:
        return StartPlan{Start::HandedOver, -1, -1, "Mirvane already runs " + settings + ": its dock is shown"};
      case Start::Refuse:
        if (claim.state == Claim::State::Unavailable)
          return StartPlan{Start::Refuse, -1, -1,
                           "cannot make sure that Mirvane runs only once " + settings + ": " +
                               claim.error + not_starting};
        if (answer && answer->state == Answer::State::NotOurs)
          return StartPlan{Start::Refuse, -1, -1,
                           "cannot make sure that Mirvane runs only once " + settings +
                               ": its claim is held by another user's process " +
                               std::to_string(holder) + not_starting};
        if (answer && answer->state == Answer::State::Shown)
          return StartPlan{Start::Refuse, -1, -1,
                           "Mirvane already runs " + settings + " on display " + answer->display +
                               ": only one program may use them at a time"};
        if (answer && answer->state == Answer::State::Ending)
          return StartPlan{Start::Refuse, -1, -1,
                           "Mirvane " + settings + process + " has not ended within " +
                               std::to_string(bounds.ending.count() / 1000) +
                               " s: end it to start again"};
        return StartPlan{Start::Refuse, -1, -1,
                         "Mirvane already runs " + settings + process +
                             " and does not answer: end it to start again"};
    }
  }
  // The lock's holder lives, as the lock says, and may write: a second program would undo it.
  const std::string process = holder > 0 ? " (process " + std::to_string(holder) + ")" : "";
  return StartPlan{Start::Refuse, -1, -1,
                   "Mirvane already runs " + settings + process + " and cannot be reached: end it to start again"};
}

}  // namespace mirvane::shell
