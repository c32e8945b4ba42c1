// One of our MPRIS test players (mirvane-test-mpris-player) as a child process, for the
// media-session tests and the benchmark. The player is started under a bus name of its own and
// counts as ready once it prints "ready", which it does after it owns that name. It is killed by
// its PID when the object goes. Test code only; one thread.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace mirvane::testing {

class TestPlayerProcess {
 public:
  // `prefix` starts the player's bus name (our pid and a counter keep names apart); `args` are
  // the player's own options. Waits up to 10 s for the player to be ready.
  TestPlayerProcess(const std::string& prefix, std::vector<std::string> args) {
    static int counter = 0;
    name_ = prefix + std::to_string(getpid()) + "_" + std::to_string(counter++);
    args.insert(args.begin(), {MIRVANE_TEST_PLAYER, "--name", name_});
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline &&
           seen.find("ready") == std::string::npos) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char buf[64];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<std::size_t>(n));
      }
    }
    close(out[0]);
    ready_ = seen.find("ready") != std::string::npos;
  }
  TestPlayerProcess(const TestPlayerProcess&) = delete;
  TestPlayerProcess& operator=(const TestPlayerProcess&) = delete;
  ~TestPlayerProcess() { kill_now(); }

  bool ready() const { return ready_; }
  const std::string& name() const { return name_; }

  // Kills the player and waits for the process; its bus name goes a moment later.
  void kill_now() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  std::string name_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace mirvane::testing
