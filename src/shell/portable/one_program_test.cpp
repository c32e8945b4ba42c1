#include "shell/portable/one_program.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "shell/portable/folders.h"

extern char** environ;

namespace mirvane::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder of this test's own, so tests that run side by side never meet, with a data folder in
// it.
class Scratch {
 public:
  explicit Scratch(const char* what)
      : dir_(fs::temp_directory_path() / ("one-program-" + std::to_string(::getpid()) + "-" + what)) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~Scratch() { fs::remove_all(dir_); }
  const fs::path& dir() const { return dir_; }
  fs::path data() const { return dir_ / "data" / kAppIdentifier; }
  InstancePlace place() const { return {*instance_folder(data(), ::getuid()), instance_name(data())}; }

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
      {Claim::State::Unavailable, std::nullopt, false, Start::Refuse},
      {Claim::State::Taken, Answer{S::Shown, ":1", 7}, true, Start::HandedOver},
      {Claim::State::Taken, Answer{S::Shown, ":2", 7}, false, Start::Refuse},
      {Claim::State::Taken, Answer{S::Silent, "", 7}, true, Start::Refuse},
      {Claim::State::Taken, Answer{S::Ending, "", 7}, true, Start::Refuse},
      {Claim::State::Taken, Answer{S::Gone, "", 0}, true, Start::Retry},
      {Claim::State::Taken, Answer{S::NotOurs, "", 7}, true, Start::Refuse},
      {Claim::State::Taken, std::nullopt, true, Start::Refuse},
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

// The claim lives in the data folder it protects, where no other user can make or swap its folder,
// and in a folder nobody else may enter. The user's own group counts as the user.
TEST(OneProgram, TheClaimLivesInTheDataFolderWhereNoOtherUserCanWrite) {
  Scratch s("folder");
  const unsigned me = ::getuid();
  using P = fs::perms;
  const P open_read = P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec;
  enum class Claim { none, link, mode };
  struct Case {
    const char* what;
    P data_mode;
    bool own_group;     // whether the folders' group is the user's alone
    Claim claim;        // the claim's folder found there: none, a link, or one of `claim_mode`
    P claim_mode;
    const char* error;  // nullptr: the claim's folder is `instance` in the data folder
  };
  const Case cases[] = {
      {"the user's own", open_read, false, Claim::none, {}, nullptr},
      {"a shared sticky one", P::all | P::sticky_bit, false, Claim::none, {}, nullptr},
      {"one anyone may write in", P::all, true, Claim::none, {}, "is open to other users"},
      {"one the user's own group may write in", P::owner_all | P::group_all, true, Claim::none, {}, nullptr},
      {"one a group of others too may write in", P::owner_all | P::group_all, false, Claim::none, {},
       "is open to other users"},
      {"a claim folder that is a link", P::owner_all, true, Claim::link, {}, "instance: "},
      {"a claim folder the user's own group may enter", P::owner_all, true, Claim::mode,
       P::owner_all | P::group_all, nullptr},
      {"a claim folder a group of others may enter", P::owner_all, false, Claim::mode,
       P::owner_all | P::group_read | P::group_exec, "instance is open to other users"},
      {"a claim folder anyone may enter", P::owner_all, true, Claim::mode, P::owner_all | P::others_exec,
       "instance is open to other users"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path data = s.dir() / ("data" + std::to_string(++n)) / kAppIdentifier;
    fs::create_directories(data);
    fs::permissions(data, c.data_mode, fs::perm_options::replace);
    if (c.claim == Claim::link) fs::create_directory_symlink(s.dir(), data / "instance");
    if (c.claim == Claim::mode) {
      fs::create_directory(data / "instance");
      fs::permissions(data / "instance", c.claim_mode, fs::perm_options::replace);
    }
    const auto got = instance_folder(data, me, [&](unsigned gid, unsigned uid) {
      EXPECT_EQ(gid, ::getgid());
      EXPECT_EQ(uid, me);
      return c.own_group;
    });
    if (!c.error) {
      ASSERT_TRUE(got.ok()) << got.error();
      EXPECT_EQ(*got, data / "instance");
    } else {
      ASSERT_FALSE(got.ok()) << *got;
      EXPECT_NE(got.error().find(c.error), std::string::npos) << got.error();
    }
  }
  // Every folder here is this process's user's: for another user none will do.
  const auto other = instance_folder(s.dir() / "data1" / kAppIdentifier, me + 1);
  ASSERT_FALSE(other.ok());
  EXPECT_NE(other.error().find("belongs to another user"), std::string::npos) << other.error();
}

// A first run makes the data folder and the claim's folder, for the user alone whatever the umask
// (002 with a group of one's own makes every other folder group-writable), and runs.
TEST(OneProgram, AFirstRunMakesItsFoldersTheUsersAlone) {
  Scratch s("first-run");
  const mode_t was = ::umask(002);
  const fs::path data = s.dir() / "home" / ".local" / "share" / kAppIdentifier;
  const auto made = instance_folder(data, ::getuid());
  ::umask(was);
  ASSERT_TRUE(made.ok()) << made.error();
  for (const fs::path& folder : {s.dir() / "home", data.parent_path(), data, data / "instance"}) {
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
  }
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
  const Answer answer = hand_over(s.place(), ::getuid(), {5s, 5s});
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
    const StartPlan same = start_as_one_program(s.data(), ":5.0", ::getuid(), {5s, 5s}, quiet);
    EXPECT_EQ(same.what, Start::HandedOver);
    EXPECT_EQ(same.fd, -1);
    const StartPlan other = start_as_one_program(s.data(), ":6", ::getuid(), {5s, 5s}, quiet);
    EXPECT_EQ(other.what, Start::Refuse);
    EXPECT_NE(other.line.find("on display :5"), std::string::npos) << other.line;
    EXPECT_EQ(first.shown(), 2);
  }
  {
    Holder hung(s.place(), ":5", Holder::Mode::silent);
    const StartPlan plan = start_as_one_program(s.data(), ":5", ::getuid(), {200ms, 5s}, quiet);
    EXPECT_EQ(plan.what, Start::Refuse);
    EXPECT_NE(plan.line.find("(process " + std::to_string(::getpid()) + ") and does not answer"),
              std::string::npos) << plan.line;
  }
  StartPlan alone = start_as_one_program(s.data(), ":5", ::getuid(), {5s, 5s}, quiet);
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
    const StartPlan plan = start_as_one_program(s.data(), ":5", ::getuid(), {300ms, 5s}, quiet);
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
    StartPlan plan = start_as_one_program(s.data(), ":5", ::getuid(), {10s, 10s}, quiet);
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
    StartPlan plan = start_as_one_program(s.data(), ":5", ::getuid(), {5s, 20s},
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
        start_as_one_program(s.data(), ":5", ::getuid(), {5s, 1s}, [](const std::string&) {});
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
  EXPECT_EQ(hand_over(place, ::getuid(), {5s, 5s}).state, Answer::State::Shown);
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

// Two users of their own, which the test takes on in child processes (it must run as root to
// change users; it does here and in CI).
struct TwoUsers {
  unsigned user = 0, other = 0;
  static std::optional<TwoUsers> make() {
    if (::geteuid() != 0) return std::nullopt;
    TwoUsers u;
    for (unsigned id = 61000; id < 62000 && !u.other; ++id) {
      if (::getpwuid(id) || ::getgrgid(id)) continue;  // nobody's: no one else's files
      (u.user ? u.other : u.user) = id;
    }
    if (!u.other) return std::nullopt;
    return u;
  }
};

// Runs `body` as `uid` in a child process, which writes its answer on `out`, the write end of a
// pipe that this process then closes (a child that died leaves the reader an end). Answers the
// child's process.
pid_t as_user(unsigned uid, const std::function<std::string()>& body, int out) {
  const pid_t child = ::fork();
  if (child != 0) {
    ::close(out);
    return child;
  }
  if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(3);
  const std::string answer = body() + "\n";
  (void)!::write(out, answer.data(), answer.size());
  ::_exit(0);
}

std::string read_answer(int fd) {
  std::string text;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') text += c;
  return text;
}

std::string plan_text(const StartPlan& plan) {
  switch (plan.what) {
    case Start::Run: return "run";
    case Start::HandedOver: return "handed over";
    case Start::Refuse: return "refused: " + plan.line;
    case Start::Retry: break;
  }
  return "retry";
}

// A cache folder in a shared sticky folder, where another user made a claim's folder first (as one
// could where the cache once held it): the user's second start still finds the first, and two
// programs never run over one data folder; nor over a data folder another user made.
TEST(OneProgram, AnotherUsersFoldersNeverLetTwoProgramsRunOverOneDataFolder) {
  const auto users = TwoUsers::make();
  if (!users) GTEST_SKIP() << "needs root, to act as two users of the test's own";
  Scratch s("two-users");
  const fs::path shared = s.dir() / "shared";  // as /tmp is
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
  const fs::path home = s.dir() / "home";
  fs::create_directories(home / "data");
  ::chown(home.c_str(), users->user, users->user);
  ::chown((home / "data").c_str(), users->user, users->user);
  struct Case {
    const char* what;
    fs::path other_makes;  // the folder the other user makes first, 0700 or 0755 theirs
    mode_t mode;
    fs::path data_home;     // the user's $XDG_DATA_HOME
    const char* second;     // what the user's second start does ("refused" for the first too)
  };
  const fs::path cache = shared / "cache";
  const Case cases[] = {
      {"the cache fallback, closed", cache / kAppIdentifier / "instance", 0700, home / "data", "handed over"},
      {"the cache fallback, open", cache / kAppIdentifier / "instance", 0755, home / "data", "handed over"},
      // The documents' own folder made by the other user: no claim can be made, and nothing runs.
      {"a shared data folder", shared / "data" / kAppIdentifier, 0777, shared / "data", "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int made[2];
    ASSERT_EQ(::pipe(made), 0);
    const pid_t maker = as_user(users->other, [&] {
      std::error_code ec;
      fs::create_directories(c.other_makes, ec);
      if (!ec) fs::permissions(c.other_makes, static_cast<fs::perms>(c.mode), fs::perm_options::replace, ec);
      return ec ? ec.message() : std::string("made");
    }, made[1]);
    EXPECT_EQ(read_answer(made[0]), "made");
    ::waitpid(maker, nullptr, 0);

    FolderEnvironment env;
    env.xdg_cache_home = cache.string();
    env.xdg_data_home = c.data_home.string();
    const fs::path data = *resolve_folder(Folder::AppData, env);
    auto start = [&] { return start_as_one_program(data, ":5", users->user, {5s, 5s}, {}); };

    // The first start holds what it claimed and answers later starts until told to end.
    int first_out[2], stop[2];
    ASSERT_EQ(::pipe(first_out), 0);
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t first = as_user(users->user, [&] {
      const StartPlan plan = start();
      const std::string said = plan_text(plan);
      (void)!::write(first_out[1], (said + "\n").data(), said.size() + 1);
      ::close(stop[1]);
      for (;;) {
        pollfd p[2] = {{stop[0], POLLIN, 0}, {plan.fd, POLLIN, 0}};
        // Until the test closes `stop` (or a bound, should it never).
        if (::poll(p, plan.fd >= 0 ? 2 : 1, 30000) <= 0 || p[0].revents) break;
        if (p[1].revents) answer_second_start(plan.fd, ":5", false, [] {});
      }
      return std::string("ended");
    }, first_out[1]);
    ::close(stop[0]);
    const std::string first_did = read_answer(first_out[0]);
    int second_out[2];
    ASSERT_EQ(::pipe(second_out), 0);
    const pid_t second = as_user(users->user, [&] { return plan_text(start()); }, second_out[1]);
    const std::string second_did = read_answer(second_out[0]);
    ::waitpid(second, nullptr, 0);
    ::close(stop[1]);
    ::waitpid(first, nullptr, 0);

    if (std::string_view(c.second) == "refused") {
      EXPECT_EQ(first_did.rfind("refused: cannot make sure that Mirvane runs only once", 0), 0u) << first_did;
      EXPECT_NE(first_did.find("belongs to another user; not starting"), std::string::npos) << first_did;
    } else {
      EXPECT_EQ(first_did, "run");
    }
    EXPECT_EQ(second_did.rfind(c.second, 0), 0u) << second_did;
    for (int fd : {made[0], first_out[0], second_out[0]}) ::close(fd);
    fs::remove_all(shared / "cache");
    fs::remove_all(shared / "data");
  }
}

// A periodic clean-up (systemd-tmpfiles, as /tmp gets it) of a folder the data folder is kept in
// takes everything old there: it must leave a running program's claim, or a later start would run
// a second program beside it.
TEST(OneProgram, TheClaimOutlivesAPeriodicCleanUp) {
  Scratch s("clean-up");
  const InstancePlace place = s.place();
  Holder running(place);
  ASSERT_EQ(running.claim().state, Claim::State::Claimed) << running.claim().error;
  const fs::path stale = place.folder / "left-behind";
  { std::FILE* f = std::fopen(stale.c_str(), "w"); std::fclose(f); }
  const fs::path conf = s.dir() / "clean.conf";
  {
    // Age 0: whatever is older than the run itself goes.
    std::FILE* f = std::fopen(conf.c_str(), "w");
    std::fprintf(f, "d %s 0700 - - 0\n", s.data().c_str());
    std::fclose(f);
  }
  const std::string clean = "systemd-tmpfiles --clean " + conf.string();
  ASSERT_EQ(std::system("command -v systemd-tmpfiles >/dev/null"), 0)
      << "systemd-tmpfiles is missing (scripts/debian-packages.txt)";
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (fs::exists(stale) && std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(std::system(clean.c_str()), 0) << clean;
  }
  ASSERT_FALSE(fs::exists(stale)) << "the clean-up never ran";
  EXPECT_TRUE(fs::exists(place.folder / (place.name + ".lock")));
  EXPECT_TRUE(fs::exists(place.folder / (place.name + ".sock")));
  const StartPlan later = start_as_one_program(s.data(), ":5", ::getuid(), {5s, 5s}, {});
  EXPECT_EQ(later.what, Start::HandedOver) << later.line;
  if (later.what == Start::Run) {
    ::close(later.fd);
    ::close(later.lock);
  }
}

// A data folder whose writes are refused, as a disk remounted read-only refuses them: a tmpfs of
// the test's own, remounted read-only, where the test may mount (as root); else the claim's folder
// closed to writes, which refuses the socket's file just the same.
class RefusingDataFolder {
 public:
  explicit RefusingDataFolder(const fs::path& data) : data_(data) {
    fs::create_directories(data_);
    if (::geteuid() == 0)
      mounted_ = run("mount -t tmpfs -o size=1m,mode=0700 tmpfs " + data_.string()) == 0;
  }
  ~RefusingDataFolder() {
    allow();
    // A failed test may leave a claim open in it: the tmpfs then goes with this process.
    if (mounted_ && run("umount " + data_.string()) != 0) run("umount --lazy " + data_.string());
  }
  bool mounted() const { return mounted_; }
  // Answers whether the folder now refuses writes.
  bool refuse() {
    if (mounted_) return run("mount -o remount,ro " + data_.string()) == 0;
    fs::permissions(data_ / "instance", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    return true;
  }
  void allow() {
    if (mounted_) run("mount -o remount,rw " + data_.string());
    else if (fs::exists(data_ / "instance")) fs::permissions(data_ / "instance", fs::perms::owner_all);
  }

 private:
  static int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
  fs::path data_;
  bool mounted_ = false;
};

// A disk turned read-only under the data folder, while a program runs or between two runs: the
// claim never keeps the disk from being remounted, a start there still holds the claim, though no
// later start can reach it then, and a second program never runs.
TEST(OneProgram, ADataFolderTurnedReadOnlyStillHoldsOneProgram) {
  Scratch s("read-only");
  RefusingDataFolder folder(s.data());
  const auto quiet = [](const std::string&) {};
  {
    StartPlan running = start_as_one_program(s.data(), ":5", ::getuid(), {5s, 5s}, quiet);
    ASSERT_EQ(running.what, Start::Run) << running.line;
    ASSERT_GE(running.fd, 0);
    const bool refused = folder.refuse();
    ::close(running.fd);
    ::close(running.lock);
    ASSERT_TRUE(refused) << "the claim kept its disk from being remounted read-only";
  }
  StartPlan first = start_as_one_program(s.data(), ":5", ::getuid(), {5s, 5s}, quiet);
  ASSERT_EQ(first.what, Start::Run) << first.line;
  EXPECT_EQ(first.fd, -1);
  EXPECT_EQ(first.line.rfind("later starts cannot ask Mirvane for its dock with the settings in " +
                                 s.data().string() + ": " + (s.data() / "instance").string() + "/",
                             0),
            0u)
      << first.line;
  const StartPlan second = start_as_one_program(s.data(), ":5", ::getuid(), {5s, 5s}, quiet);
  EXPECT_EQ(second.what, Start::Refuse);
  EXPECT_NE(second.line.find("and cannot be reached: end it to start again"), std::string::npos) << second.line;
  ::close(first.lock);
  StartPlan after = start_as_one_program(s.data(), ":5", ::getuid(), {5s, 5s}, quiet);
  EXPECT_EQ(after.what, Start::Run) << after.line;
  ::close(after.lock);
  folder.allow();
  StartPlan writable = start_as_one_program(s.data(), ":5", ::getuid(), {5s, 5s}, quiet);
  EXPECT_EQ(writable.what, Start::Run) << writable.line;
  EXPECT_GE(writable.fd, 0) << "a socket again once the disk takes writes";
  EXPECT_TRUE(writable.line.empty()) << writable.line;
  ::close(writable.fd);
  ::close(writable.lock);
}

TEST(OneProgram, NobodyThereIsGone) {
  Scratch s("nobody");
  EXPECT_EQ(hand_over(s.place(), ::getuid(), {1s, 1s}).state, Answer::State::Gone);
}

}  // namespace
}  // namespace mirvane::shell
