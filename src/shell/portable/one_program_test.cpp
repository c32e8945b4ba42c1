#include "shell/portable/one_program.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace mirvane::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A name of this test's own, so tests that run side by side never meet.
std::string address_for(const char* what) {
  return instance_address(fs::temp_directory_path() / ("one-program-" + std::to_string(::getpid()) + "-" + what),
                          ::getuid());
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
      {Claim::State::Taken, Answer{S::Gone, "", 0}, true, Start::Retry},
      {Claim::State::Taken, Answer{S::NotOurs, "", 7}, true, Start::RunUnguarded},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_start(c.claim, c.answer, c.same_display), c.want)
        << static_cast<int>(c.claim) << " " << (c.answer ? static_cast<int>(c.answer->state) : -1);
  }
}

TEST(OneProgram, OneFolderOneNameHoweverItIsSpelt) {
  const fs::path dir = fs::temp_directory_path() / ("one-program-names-" + std::to_string(::getpid()));
  fs::create_directories(dir / "data" / "com.mirvane.app");
  fs::create_directory_symlink(dir / "data", dir / "link");
  const fs::path folder = dir / "data" / "com.mirvane.app";
  const std::string name = instance_address(folder, 1000);
  for (const fs::path& same : {fs::path(folder.string() + "/"), dir / "data" / ".." / "data" / "com.mirvane.app",
                               dir / "link" / "com.mirvane.app"}) {
    EXPECT_EQ(instance_address(same, 1000), name) << same;
  }
  EXPECT_NE(instance_address(dir / "data" / "other", 1000), name);
  EXPECT_NE(instance_address(folder, 1001), name);
  // Before the folder exists (a first run) and after: one name.
  EXPECT_EQ(instance_address(dir / "later" / "com.mirvane.app", 1000),
            (fs::create_directories(dir / "later" / "com.mirvane.app"),
             instance_address(dir / "later" / "com.mirvane.app", 1000)));
  EXPECT_LT(name.size(), 100u);  // well inside a socket address
  fs::remove_all(dir);
}

TEST(OneProgram, DisplaysWithoutTheirScreen) {
  for (auto [name, want] : {std::pair{":1", ":1"}, std::pair{":1.0", ":1"}, std::pair{"host:10.2", "host:10"},
                            std::pair{"", ""}}) {
    EXPECT_EQ(display_of(name), want) << name;
  }
}

// A running program: holds the claim and answers second starts from a thread, until stopped.
class Holder {
 public:
  explicit Holder(const std::string& address, std::string display = ":5", bool answers = true)
      : claim_(claim_instance(address)) {
    thread_ = std::thread([this, display, answers] {
      while (!stop_) {
        pollfd p{claim_.fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && answers)
          answer_second_start(claim_.fd, display, [this] { ++shown_; });
      }
    });
  }
  ~Holder() { end(); }
  void end() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (claim_.fd >= 0) ::close(claim_.fd);
    claim_.fd = -1;
  }
  const Claim& claim() const { return claim_; }
  int shown() const { return shown_; }

 private:
  Claim claim_;
  std::atomic<bool> stop_{false};
  std::atomic<int> shown_{0};
  std::thread thread_;
};

TEST(OneProgram, ASecondStartIsAnsweredByTheFirst) {
  const std::string address = address_for("answered");
  Holder first(address);
  ASSERT_EQ(first.claim().state, Claim::State::Claimed);
  EXPECT_EQ(claim_instance(address).state, Claim::State::Taken);
  const Answer answer = hand_over(address, 5s);
  EXPECT_EQ(answer.state, Answer::State::Shown);
  EXPECT_EQ(answer.display, ":5");
  EXPECT_EQ(answer.pid, ::getpid());
  EXPECT_EQ(first.shown(), 1) << "answered before it was shown";
}

TEST(OneProgram, AStartPlansByWhatItFinds) {
  const fs::path folder = fs::temp_directory_path() / ("one-program-plan-" + std::to_string(::getpid()));
  const std::string address = instance_address(folder, ::getuid());
  {
    Holder first(address, ":5");
    const StartPlan same = start_as_one_program(folder, ":5.0", ::getuid(), 5s);
    EXPECT_EQ(same.what, Start::HandedOver);
    EXPECT_EQ(same.fd, -1);
    const StartPlan other = start_as_one_program(folder, ":6", ::getuid(), 5s);
    EXPECT_EQ(other.what, Start::Refuse);
    EXPECT_NE(other.line.find("on display :5"), std::string::npos) << other.line;
    EXPECT_EQ(first.shown(), 2);
  }
  {
    Holder hung(address, ":5", /*answers=*/false);
    const StartPlan plan = start_as_one_program(folder, ":5", ::getuid(), 200ms);
    EXPECT_EQ(plan.what, Start::Refuse);
    EXPECT_NE(plan.line.find("(process " + std::to_string(::getpid()) + ") and does not answer"),
              std::string::npos) << plan.line;
  }
  const StartPlan alone = start_as_one_program(folder, ":5", ::getuid(), 5s);
  EXPECT_EQ(alone.what, Start::Run);
  ASSERT_GE(alone.fd, 0);
  EXPECT_EQ(claim_instance(address).state, Claim::State::Taken);
  ::close(alone.fd);
  EXPECT_EQ(claim_instance(address).state, Claim::State::Claimed) << "the name outlived its socket";
}

TEST(OneProgram, AKilledProgramNeverBlocksTheNextStart) {
  const std::string address = address_for("killed");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const Claim c = claim_instance(address);
    const char ok = c.state == Claim::State::Claimed ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  EXPECT_EQ(claim_instance(address).state, Claim::State::Taken);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  const Claim after = claim_instance(address);
  EXPECT_EQ(after.state, Claim::State::Claimed);
  if (after.fd >= 0) ::close(after.fd);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(OneProgram, NobodyUnderTheNameIsGone) {
  EXPECT_EQ(hand_over(address_for("nobody"), 1s).state, Answer::State::Gone);
}

}  // namespace
}  // namespace mirvane::shell
