// A web process's start, in children of the test's own: each leaves the test's process group,
// and a termination signal, with more after it, ends it only after the delay, with the signal's
// exit code.
#include "web_process/end_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace mirvane::web_process {
namespace {

using Clock = std::chrono::steady_clock;

// A child started as a web process starts, which answers every byte it reads with the same
// byte, so the test can tell that it is still there.
struct Child {
  pid_t pid = -1;
  int to = -1, from = -1;

  static Child start() {
    int to[2], from[2];
    if (pipe(to) != 0 || pipe(from) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
      leave_group_and_put_off_end();
      char c = 'r';
      if (write(from[1], &c, 1) != 1) _exit(2);
      while (read(to[0], &c, 1) == 1)
        if (write(from[1], &c, 1) != 1) _exit(2);
      _exit(3);
    }
    close(to[0]);
    close(from[1]);
    return Child{pid, to[1], from[0]};
  }

  bool answers(char c) const {
    char back = 0;
    return write(to, &c, 1) == 1 && read(from, &back, 1) == 1 && back == c;
  }

  // The exit status once it has ended, or -1 when it is still running at `deadline` (it is
  // killed then).
  int status_by(Clock::time_point deadline) const {
    int status = 0;
    while (Clock::now() < deadline) {
      if (waitpid(pid, &status, WNOHANG) == pid) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
};

TEST(WebProcessStart, LeavesTheProgramsGroupAndEndsOnlyAfterTheDelayWhateverSignalsCome) {
  const std::vector<int> signals = {SIGTERM, SIGHUP, SIGINT};
  std::vector<Child> children;
  for (std::size_t i = 0; i < signals.size(); ++i) {
    children.push_back(Child::start());
    ASSERT_GT(children.back().pid, 0);
    char ready = 0;
    ASSERT_EQ(read(children.back().from, &ready, 1), 1);
    ASSERT_EQ(ready, 'r');
  }
  for (const Child& c : children) {
    // Its own group: a signal to the program's group (Ctrl+C in a terminal) leaves it out.
    EXPECT_EQ(getpgid(c.pid), c.pid);
    EXPECT_NE(getpgid(c.pid), getpgrp());
  }

  const auto signalled = Clock::now();
  for (std::size_t i = 0; i < children.size(); ++i) ASSERT_EQ(kill(children[i].pid, signals[i]), 0);
  for (const Child& c : children) EXPECT_TRUE(c.answers('a'));
  // A session's further signals (systemd sends SIGHUP right after its SIGTERM) change nothing.
  for (const Child& c : children)
    for (int more : signals) ASSERT_EQ(kill(c.pid, more), 0);
  for (const Child& c : children) EXPECT_TRUE(c.answers('b'));

  const auto deadline = signalled + std::chrono::seconds(kEndDelaySeconds + 20);
  for (std::size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(strsignal(signals[i]));
    const int status = children[i].status_by(deadline);
    const auto lasted = Clock::now() - signalled;
    ASSERT_NE(status, -1) << "still running";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signals[i]);
    // A timer never ends early.
    EXPECT_GE(lasted, std::chrono::seconds(kEndDelaySeconds));
    close(children[i].to);
    close(children[i].from);
  }
}

}  // namespace
}  // namespace mirvane::web_process
