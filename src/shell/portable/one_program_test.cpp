#include "shell/portable/one_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

extern char** environ;

namespace mirvane::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Folders of this test's own, so tests that run side by side never meet: a runtime folder closed
// to other users, a cache folder and a data folder.
class Scratch {
 public:
  explicit Scratch(const char* what)
      : dir_(fs::temp_directory_path() / ("one-program-" + std::to_string(::getpid()) + "-" + what)) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "runtime");
    fs::permissions(dir_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  }
  ~Scratch() { fs::remove_all(dir_); }
  const fs::path& dir() const { return dir_; }
  FolderEnvironment env() const {
    FolderEnvironment e;
    e.xdg_runtime_dir = (dir_ / "runtime").string();
    e.xdg_cache_home = (dir_ / "cache").string();
    return e;
  }
  fs::path data() const { return dir_ / "data" / "com.mirvane.app"; }
  InstancePlace place() const { return {*instance_folder(env(), ::getuid()), instance_name(data())}; }

 private:
  fs::path dir_;
};

void close_claim(Claim& c) {
  if (c.fd >= 0) ::close(c.fd);
  if (c.lock >= 0) ::close(c.lock);
  c.fd = c.lock = -1;
}

TEST(OneProgram, TheDecisionTable) {
  using S = Answer::State;
  struct Case {
    Claim::State claim;
    std::optional<Answer> answer;
    bool same_display;
    Start want;
  };
  const Case cases[] = {
      {Claim::State::Claimed, std::nullopt, false, Start::Run},
      {Claim::State::Unavailable, std::nullopt, false, Start::RunUnguarded},
      {Claim::State::Taken, Answer{S::Shown, ":1", 7}, true, Start::HandedOver},
      {Claim::State::Taken, Answer{S::Shown, ":2", 7}, false, Start::Refuse},
      {Claim::State::Taken, Answer{S::Silent, "", 7}, true, Start::Refuse},
      {Claim::State::Taken, Answer{S::Ending, "", 7}, true, Start::Refuse},
      {Claim::State::Taken, Answer{S::Gone, "", 0}, true, Start::Retry},
      {Claim::State::Taken, Answer{S::NotOurs, "", 7}, true, Start::RunUnguarded},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_start(c.claim, c.answer, c.same_display), c.want)
        << static_cast<int>(c.claim) << " " << (c.answer ? static_cast<int>(c.answer->state) : -1);
  }
}

TEST(OneProgram, OneFolderOneNameHoweverItIsSpelt) {
  Scratch s("names");
  const fs::path dir = s.dir();
  fs::create_directories(dir / "data" / "com.mirvane.app");
  fs::create_directory_symlink(dir / "data", dir / "link");
  const fs::path folder = dir / "data" / "com.mirvane.app";
  const std::string name = instance_name(folder);
  for (const fs::path& same : {fs::path(folder.string() + "/"), dir / "data" / ".." / "data" / "com.mirvane.app",
                               dir / "link" / "com.mirvane.app"}) {
    EXPECT_EQ(instance_name(same), name) << same;
  }
  EXPECT_NE(instance_name(dir / "data" / "other"), name);
  // Before the folder exists (a first run) and after: one name.
  EXPECT_EQ(instance_name(dir / "later" / "com.mirvane.app"),
            (fs::create_directories(dir / "later" / "com.mirvane.app"),
             instance_name(dir / "later" / "com.mirvane.app")));
}

TEST(OneProgram, DisplaysWithoutTheirScreen) {
  for (auto [name, want] : {std::pair{":1", ":1"}, std::pair{":1.0", ":1"}, std::pair{"host:10.2", "host:10"},
                            std::pair{"", ""}}) {
    EXPECT_EQ(display_of(name), want) << name;
  }
}

// The claim goes where no other user can take it, answer for it or keep a start waiting.
TEST(OneProgram, TheClaimLivesInAFolderOnlyTheUserCanReach) {
  Scratch s("folder");
  const fs::path& d = s.dir();
  const unsigned me = ::getuid();
  auto folder_with = [&](fs::perms mode) {
    static int n = 0;
    const fs::path p = d / ("run" + std::to_string(++n));
    fs::create_directories(p);
    fs::permissions(p, mode, fs::perm_options::replace);
    return p.string();
  };
  const std::string closed = folder_with(fs::perms::owner_all);
  const std::string open = folder_with(fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  const std::string login = folder_with(fs::perms::owner_all);
  // A runtime folder of ours whose claim folder is open to others, and one whose claim folder is
  // a link: neither is used.
  const std::string widened = folder_with(fs::perms::owner_all);
  fs::create_directory(fs::path(widened) / kAppIdentifier);
  fs::permissions(fs::path(widened) / kAppIdentifier, fs::perms::all, fs::perm_options::replace);
  const std::string linked = folder_with(fs::perms::owner_all);
  fs::create_directory_symlink(closed, fs::path(linked) / kAppIdentifier);
  const std::string file = (d / "a-file").string();
  { std::FILE* f = std::fopen(file.c_str(), "w"); std::fclose(f); }
  const fs::path cache = d / "cache" / kAppIdentifier / "instance";

  struct Case {
    const char* what;
    std::optional<std::string> xdg, login;
    fs::path want;
  };
  const Case cases[] = {
      {"the session's runtime folder", closed, login, fs::path(closed) / kAppIdentifier},
      {"one open to others", open, login, fs::path(login) / kAppIdentifier},
      {"none set", std::nullopt, login, fs::path(login) / kAppIdentifier},
      {"a relative one", std::string("run1"), std::nullopt, cache},
      {"a file", file, std::nullopt, cache},
      {"a claim folder open to others", widened, std::nullopt, cache},
      {"a claim folder that is a link", linked, std::nullopt, cache},
      {"no runtime folder at all", std::nullopt, std::nullopt, cache},
  };
  for (const Case& c : cases) {
    FolderEnvironment env;
    env.xdg_runtime_dir = c.xdg;
    env.user_runtime_dir = c.login;
    env.xdg_cache_home = (d / "cache").string();
    const auto got = instance_folder(env, me);
    ASSERT_TRUE(got.ok()) << c.what << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.what;
    struct stat st {};
    ASSERT_EQ(::lstat(got->c_str(), &st), 0) << c.what;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.what;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;
  }
  // Every folder here is this process's user's: for another user none will do.
  FolderEnvironment env;
  env.xdg_runtime_dir = closed;
  env.xdg_cache_home = (d / "cache").string();
  const auto other = instance_folder(env, me + 1);
  ASSERT_FALSE(other.ok());
  EXPECT_NE(other.error().find("belongs to another user"), std::string::npos) << other.error();
}

// A running program: holds the claim and answers second starts from a thread, until ended.
class Holder {
 public:
  enum class Mode { answers, silent, ending };
  explicit Holder(const InstancePlace& place, std::string display = ":5", Mode mode = Mode::answers)
      : claim_(claim_instance(place, ::getuid())) {
    thread_ = std::thread([this, display, mode] {
      while (!stop_) {
        pollfd p{claim_.fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0 || mode == Mode::silent) continue;
        const Asked asked = answer_second_start(claim_.fd, display, mode == Mode::ending, [this] { ++shown_; });
        if (asked.connection >= 0) kept_.push_back(asked.connection);
      }
    });
  }
  ~Holder() { end(); }
  // As the process's end does: every connection, the socket and the lock closed.
  void end() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : kept_) ::close(fd);
    kept_.clear();
    close_claim(claim_);
  }
  const Claim& claim() const { return claim_; }
  int shown() const { return shown_; }

 private:
  Claim claim_;
  std::atomic<bool> stop_{false};
  std::atomic<int> shown_{0};
  std::vector<int> kept_;
  std::thread thread_;
};

TEST(OneProgram, ASecondStartIsAnsweredByTheFirst) {
  Scratch s("answered");
  Holder first(s.place());
  ASSERT_EQ(first.claim().state, Claim::State::Claimed) << first.claim().error;
  const Claim second = claim_instance(s.place(), ::getuid());
  EXPECT_EQ(second.state, Claim::State::Taken);
  EXPECT_EQ(second.holder, ::getpid()) << "the lock names its holder";
  const Answer answer = hand_over(s.place(), {5s, 5s});
  EXPECT_EQ(answer.state, Answer::State::Shown);
  EXPECT_EQ(answer.display, ":5");
  EXPECT_EQ(answer.pid, ::getpid());
  EXPECT_EQ(first.shown(), 1) << "answered before it was shown";
}

TEST(OneProgram, AStartPlansByWhatItFinds) {
  Scratch s("plan");
  const auto quiet = [](const std::string&) {};
  {
    Holder first(s.place(), ":5");
    const StartPlan same = start_as_one_program(s.data(), s.env(), ":5.0", ::getuid(), {5s, 5s}, quiet);
    EXPECT_EQ(same.what, Start::HandedOver);
    EXPECT_EQ(same.fd, -1);
    const StartPlan other = start_as_one_program(s.data(), s.env(), ":6", ::getuid(), {5s, 5s}, quiet);
    EXPECT_EQ(other.what, Start::Refuse);
    EXPECT_NE(other.line.find("on display :5"), std::string::npos) << other.line;
    EXPECT_EQ(first.shown(), 2);
  }
  {
    Holder hung(s.place(), ":5", Holder::Mode::silent);
    const StartPlan plan = start_as_one_program(s.data(), s.env(), ":5", ::getuid(), {200ms, 5s}, quiet);
    EXPECT_EQ(plan.what, Start::Refuse);
    EXPECT_NE(plan.line.find("(process " + std::to_string(::getpid()) + ") and does not answer"),
              std::string::npos) << plan.line;
  }
  StartPlan alone = start_as_one_program(s.data(), s.env(), ":5", ::getuid(), {5s, 5s}, quiet);
  EXPECT_EQ(alone.what, Start::Run);
  ASSERT_GE(alone.fd, 0);
  ASSERT_GE(alone.lock, 0);
  EXPECT_EQ(claim_instance(s.place(), ::getuid()).state, Claim::State::Taken);
  ::close(alone.fd);
  ::close(alone.lock);
  Claim after = claim_instance(s.place(), ::getuid());
  EXPECT_EQ(after.state, Claim::State::Claimed) << "the claim outlived its files";
  close_claim(after);
}

// A listener that never accepts, its backlog full so that a connect to it blocks: a start ends
// within its bound, whether that listener holds the claim or only sits on its socket's file.
TEST(OneProgram, AListenerThatNeverAcceptsKeepsNoStartWaiting) {
  Scratch s("never-accepts");
  const InstancePlace place = s.place();
  const fs::path socket_file = place.folder / (place.name + ".sock");
  auto fill_backlog = [&](std::vector<int>& clients) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_file.c_str(), sizeof addr.sun_path - 1);
    for (int i = 0; i < 200; ++i) {
      const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(c);
        return;
      }
      clients.push_back(c);
    }
    FAIL() << "the backlog never filled";
  };
  const auto quiet = [](const std::string&) {};
  {
    // The claim's own holder, hung: the start says who holds it, and does not run.
    Holder hung(place, ":5", Holder::Mode::silent);
    std::vector<int> clients;
    fill_backlog(clients);
    const auto started = std::chrono::steady_clock::now();
    const StartPlan plan = start_as_one_program(s.data(), s.env(), ":5", ::getuid(), {300ms, 5s}, quiet);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(plan.what, Start::Refuse);
    EXPECT_NE(plan.line.find("(process " + std::to_string(::getpid()) + ") and does not answer"),
              std::string::npos) << plan.line;
    for (int c : clients) ::close(c);
  }
  {
    // A socket on the file without the lock (one a crashed holder's child kept, or anyone's
    // that got there): it holds no claim, and the start runs.
    const int squat = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_file.c_str(), sizeof addr.sun_path - 1);
    fs::remove(socket_file);
    ASSERT_EQ(::bind(squat, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    ASSERT_EQ(::listen(squat, 0), 0);
    std::vector<int> clients;
    fill_backlog(clients);
    const auto started = std::chrono::steady_clock::now();
    StartPlan plan = start_as_one_program(s.data(), s.env(), ":5", ::getuid(), {10s, 10s}, quiet);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(plan.what, Start::Run) << plan.line;
    ::close(plan.fd);
    ::close(plan.lock);
    for (int c : clients) ::close(c);
    ::close(squat);
  }
}

// A holder that is ending tells so, and the start waits for its process to end, then runs; one
// that does not end within the bound ends the start with why.
TEST(OneProgram, AStartWaitsForAnEndingHolderToEnd) {
  Scratch s("ending");
  {
    auto holder = std::make_unique<Holder>(s.place(), ":5", Holder::Mode::ending);
    std::vector<std::string> said;
    std::thread ender;
    StartPlan plan = start_as_one_program(s.data(), s.env(), ":5", ::getuid(), {5s, 20s},
                                          [&](const std::string& line) {
                                            said.push_back(line);
                                            if (ender.joinable()) return;
                                            ender = std::thread([&] {
                                              std::this_thread::sleep_for(300ms);
                                              holder->end();
                                            });
                                          });
    if (ender.joinable()) ender.join();
    EXPECT_EQ(plan.what, Start::Run) << plan.line;
    ASSERT_EQ(said.size(), 1u) << "asked again instead of waiting";
    EXPECT_NE(said[0].find("is ending (process " + std::to_string(::getpid()) + ")"), std::string::npos)
        << said[0];
    EXPECT_EQ(holder->shown(), 0) << "a dock shown while it ends";
    ::close(plan.fd);
    ::close(plan.lock);
  }
  {
    Holder stuck(s.place(), ":5", Holder::Mode::ending);
    const StartPlan plan =
        start_as_one_program(s.data(), s.env(), ":5", ::getuid(), {5s, 1s}, [](const std::string&) {});
    EXPECT_EQ(plan.what, Start::Refuse);
    EXPECT_NE(plan.line.find("(process " + std::to_string(::getpid()) + ") has not ended within 1 s"),
              std::string::npos) << plan.line;
  }
}

TEST(OneProgram, AKilledProgramNeverBlocksTheNextStart) {
  Scratch s("killed");
  const InstancePlace place = s.place();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const Claim c = claim_instance(place, ::getuid());
    const char ok = c.state == Claim::State::Claimed ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  const Claim during = claim_instance(place, ::getuid());
  EXPECT_EQ(during.state, Claim::State::Taken);
  EXPECT_EQ(during.holder, child);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Its socket's file stays behind; the next holder answers on a socket of its own.
  ASSERT_TRUE(fs::exists(place.folder / (place.name + ".sock")));
  Holder next(place);
  ASSERT_EQ(next.claim().state, Claim::State::Claimed) << next.claim().error;
  EXPECT_EQ(hand_over(place, {5s, 5s}).state, Answer::State::Shown);
  ::close(ready[0]);
  ::close(ready[1]);
}

// However close together starts come, and whatever a crash left behind, one of them holds the
// claim and the others find it taken.
TEST(OneProgram, StartsAtOnceEndWithOneHolder) {
  Scratch s("at-once");
  const InstancePlace place = s.place();
  constexpr int kStarts = 8;
  for (int round = 0; round < 20; ++round) {
    std::latch together(kStarts);
    std::vector<Claim> claims(kStarts);
    std::vector<std::thread> starts;
    for (int i = 0; i < kStarts; ++i) {
      starts.emplace_back([&, i] {
        together.arrive_and_wait();
        claims[i] = claim_instance(place, ::getuid());
      });
    }
    for (auto& t : starts) t.join();
    int claimed = 0, taken = 0;
    for (Claim& c : claims) {
      claimed += c.state == Claim::State::Claimed;
      taken += c.state == Claim::State::Taken;
      EXPECT_NE(c.state, Claim::State::Unavailable) << c.error;
    }
    EXPECT_EQ(claimed, 1) << "round " << round;
    EXPECT_EQ(taken, kStarts - 1) << "round " << round;
    // Ended as a crash ends it: the socket's file stays for the next round.
    for (Claim& c : claims) close_claim(c);
  }
}

TEST(OneProgram, NoProcessTheProgramStartsKeepsTheClaim) {
  Scratch s("children");
  Claim claim = claim_instance(s.place(), ::getuid());
  ASSERT_EQ(claim.state, Claim::State::Claimed) << claim.error;
  pid_t child = 0;
  char sleep_path[] = "/bin/sleep", seconds[] = "30";
  char* argv[] = {sleep_path, seconds, nullptr};
  ASSERT_EQ(::posix_spawn(&child, sleep_path, nullptr, nullptr, argv, environ), 0);
  close_claim(claim);
  Claim again = claim_instance(s.place(), ::getuid());
  EXPECT_EQ(again.state, Claim::State::Claimed) << "the child kept the claim";
  close_claim(again);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST(OneProgram, NobodyThereIsGone) {
  Scratch s("nobody");
  EXPECT_EQ(hand_over(s.place(), {1s, 1s}).state, Answer::State::Gone);
}

}  // namespace
}  // namespace mirvane::shell
