#include "web_process/end_signals.h"

#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace mirvane::web_process {

namespace {

// The signal that began the delay; 0 until one came.
volatile sig_atomic_t ending = 0;

void on_delay_over(int) { _exit(128 + ending); }

void on_end_signal(int signo) {
  if (ending != 0) return;
  ending = signo;
  struct sigaction over = {};
  over.sa_handler = &on_delay_over;
  sigemptyset(&over.sa_mask);
  sigaction(SIGALRM, &over, nullptr);
  alarm(kEndDelaySeconds);
}

}  // namespace

void leave_group_and_put_off_end() {
  setpgid(0, 0);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, nullptr);
  struct sigaction end = {};
  end.sa_handler = &on_end_signal;
  sigemptyset(&end.sa_mask);
  // A system call the signal interrupts goes on, as it would have without the handler.
  end.sa_flags = SA_RESTART;
  for (int signo : {SIGTERM, SIGHUP, SIGINT}) sigaction(signo, &end, nullptr);
}

}  // namespace mirvane::web_process
