#include "shell/portable/one_program.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "codec/siphash.h"
#include "fsutil/fsutil.h"
#include "shell/portable/folders.h"

namespace mirvane::shell {
namespace {

namespace fs = std::filesystem;

constexpr codec::SipKey kAddressKey = {'m', 'i', 'r', 'v', 'a', 'n', 'e', '-',
                                       'o', 'n', 'e', '-', 'p', 'r', 'o', 'g'};
constexpr std::string_view kShown = "shown ";
// A holder that ended between a claim and the hand-over frees its name at once; a name still
// taken but with nobody listening after this many tries is not a program of ours.
constexpr int kClaimAttempts = 20;
constexpr std::chrono::milliseconds kClaimPause{25};

// The socket address of an abstract name, and its length (the name is not NUL-terminated).
socklen_t abstract_address(const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::size_t n = std::min(name.size(), sizeof addr.sun_path - 1);
  std::memcpy(addr.sun_path + 1, name.data(), n);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

std::optional<ucred> peer_of(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
  return cred;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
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

}  // namespace

std::string instance_address(const fs::path& data_folder, unsigned uid) {
  std::error_code ec;
  fs::path folder = fs::absolute(data_folder, ec);
  if (ec) folder = data_folder;
  fs::path canonical = fs::weakly_canonical(folder, ec);
  if (ec) canonical = folder.lexically_normal();
  std::string text = canonical.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return std::string(kAppIdentifier) + "/" + std::to_string(uid) + "/" +
         codec::hash_hex(codec::siphash24(kAddressKey, {bytes, text.size()}));
}

std::string display_of(std::string_view name) {
  const auto colon = name.rfind(':');
  if (colon == std::string_view::npos) return std::string(name);
  const auto dot = name.find('.', colon);
  return std::string(name.substr(0, dot));
}

Claim claim_instance(const std::string& address) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return Claim{Claim::State::Unavailable, -1, fsutil::os_error_text(errno)};
  sockaddr_un addr;
  const socklen_t len = abstract_address(address, addr);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    const int e = errno;
    if (e == EADDRINUSE) return Claim{Claim::State::Taken, -1, {}};
    return Claim{Claim::State::Unavailable, -1, fsutil::os_error_text(e)};
  }
  if (::listen(fd.get(), 16) != 0) return Claim{Claim::State::Unavailable, -1, fsutil::os_error_text(errno)};
  return Claim{Claim::State::Claimed, fd.release(), {}};
}

Answer hand_over(const std::string& address, std::chrono::milliseconds timeout) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return Answer{Answer::State::Gone, {}, 0};
  // A connect waits in the holder's backlog when it is full, up to the send timeout.
  timeval tv{static_cast<time_t>(timeout.count() / 1000),
             static_cast<suseconds_t>((timeout.count() % 1000) * 1000)};
  setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_un addr;
  const socklen_t len = abstract_address(address, addr);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    const int e = errno;
    if (e == EAGAIN || e == ETIMEDOUT || e == EINPROGRESS) return Answer{Answer::State::Silent, {}, 0};
    return Answer{Answer::State::Gone, {}, 0};
  }
  const auto peer = peer_of(fd.get());
  const long pid = peer ? peer->pid : 0;
  if (!peer || peer->uid != ::getuid()) return Answer{Answer::State::NotOurs, {}, pid};

  std::string reply;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Answer{Answer::State::Silent, {}, pid};
    pollfd p{fd.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Answer{Answer::State::Silent, {}, pid};
    char buf[256];
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Closed without an answer: the holder ended while this start waited.
    if (n <= 0) return Answer{Answer::State::Gone, {}, pid};
    reply.append(buf, static_cast<std::size_t>(n));
    if (const auto end = reply.find('\n'); end != std::string::npos) {
      reply.resize(end);
      break;
    }
    if (reply.size() > 4096) break;
  }
  if (reply.rfind(kShown, 0) != 0) return Answer{Answer::State::Silent, {}, pid};
  return Answer{Answer::State::Shown, reply.substr(kShown.size()), pid};
}

bool answer_second_start(int fd, std::string_view display, const std::function<void()>& show) {
  Fd peer_fd(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (peer_fd.get() < 0) return false;
  const auto peer = peer_of(peer_fd.get());
  if (!peer || peer->uid != ::getuid()) return false;
  show();
  std::string line = std::string(kShown) + std::string(display) + "\n";
  // A few bytes into an empty socket buffer: never short.
  (void)!::send(peer_fd.get(), line.data(), line.size(), MSG_NOSIGNAL);
  return true;
}

Start decide_start(Claim::State claim, const std::optional<Answer>& answer, bool same_display) {
  switch (claim) {
    case Claim::State::Claimed: return Start::Run;
    case Claim::State::Unavailable: return Start::RunUnguarded;
    case Claim::State::Taken: break;
  }
  if (!answer) return Start::RunUnguarded;
  switch (answer->state) {
    case Answer::State::Shown: return same_display ? Start::HandedOver : Start::Refuse;
    // Another user's process under our name: no program of ours, and nothing to hand over to.
    case Answer::State::NotOurs: return Start::RunUnguarded;
    // A program of ours that does not answer may still write: a second one would undo it.
    case Answer::State::Silent: return Start::Refuse;
    case Answer::State::Gone: return Start::Retry;
  }
  return Start::RunUnguarded;
}

StartPlan start_as_one_program(const fs::path& data_folder, std::string_view display,
                               unsigned uid, std::chrono::milliseconds timeout) {
  const std::string address = instance_address(data_folder, uid);
  const std::string settings = "with the settings in " + data_folder.string();
  const std::string all_the_same = "; starting all the same";
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kClaimPause);
    Claim claim = claim_instance(address);
    std::optional<Answer> answer;
    if (claim.state == Claim::State::Taken) answer = hand_over(address, timeout);
    const bool same = answer && display_of(answer->display) == display_of(display);
    switch (decide_start(claim.state, answer, same)) {
      case Start::Run: return StartPlan{Start::Run, claim.fd, {}};
      case Start::Retry: continue;
      case Start::HandedOver:
        return StartPlan{Start::HandedOver, -1, "Mirvane already runs " + settings + ": its dock is shown"};
      case Start::Refuse:
        if (answer && answer->state == Answer::State::Shown)
          return StartPlan{Start::Refuse, -1,
                           "Mirvane already runs " + settings + " on display " + answer->display +
                               ": only one program may use them at a time"};
        return StartPlan{Start::Refuse, -1,
                         "Mirvane already runs " + settings + " (process " +
                             std::to_string(answer ? answer->pid : 0) +
                             ") and does not answer: end it to start again"};
      case Start::RunUnguarded:
        if (claim.state == Claim::State::Unavailable)
          return StartPlan{Start::RunUnguarded, -1,
                           "cannot make sure that Mirvane runs only once " + settings + ": " +
                               claim.error + all_the_same};
        return StartPlan{Start::RunUnguarded, -1,
                         "cannot make sure that Mirvane runs only once " + settings +
                             ": its name is held by another user's process " +
                             std::to_string(answer ? answer->pid : 0) + all_the_same};
    }
  }
  return StartPlan{Start::RunUnguarded, -1,
                   "cannot make sure that Mirvane runs only once " + settings +
                       ": its name is taken and nobody answers" + all_the_same};
}

}  // namespace mirvane::shell
