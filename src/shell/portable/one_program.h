// One program per application-data folder. Two programs over one folder would each hold their
// own copy of the notes, settings and palettes and write it whole, erasing each other's edits,
// and both would rewrite the dock's start-up picture; so a second start while a program runs
// hands over to it (the running program shows its dock) and ends without touching anything.
//
// What makes "one session" here is what two programs would share: the application-data folder
// (per user by default; a test or a second desktop may give a program a folder of its own, and
// two programs over two folders run side by side, also on one display). A start over the same
// folder on another display ends too: it says where the running program is, and its dock cannot
// show on this display.
//
// The running program holds a Unix stream socket bound to a name in the abstract namespace that
// stands for the folder and the user (`instance_address`). Binding the name is the claim: the
// kernel refuses a second binder, and frees the name the moment the holder's socket closes, also
// when the holder crashes or is killed, so no stale lock ever outlives a program and nothing is
// written anywhere. The socket is close-on-exec: no process the program starts keeps the name.
// A second start connects to the name and waits for the holder's answer, sent once it has shown
// its dock. Either side checks the other's user (SO_PEERCRED) before acting on it.
//
// Cannot do: abstract names are per network namespace, so programs in two network namespaces
// (a sandbox without the host's network) do not see each other.
//
// Threads: any; nothing here keeps state. Every call is a few system calls except `hand_over`
// (and `start_as_one_program`), which waits for the holder's answer up to its timeout.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mirvane::shell {

// The abstract socket name (without its leading NUL) for a data folder and a user. The folder is
// made absolute and canonical first, as far as it exists, so two spellings of one folder give
// one name.
std::string instance_address(const std::filesystem::path& data_folder, unsigned uid);

// An X display name without its screen number (":1.0" and ":1" are one display).
std::string display_of(std::string_view name);

struct Claim {
  enum class State { Claimed, Taken, Unavailable };
  State state = State::Unavailable;
  int fd = -1;        // Claimed: the listening socket (non-blocking, close-on-exec); the caller owns it
  std::string error;  // Unavailable: why the name could not be claimed
};

// Binds and listens on the name.
Claim claim_instance(const std::string& address);

struct Answer {
  enum class State {
    Shown,    // the holder showed its dock; `display` is where
    NotOurs,  // the holder is another user's process
    Silent,   // connected, and no answer within the timeout
    Gone,     // nobody listens under the name (any more)
  };
  State state = State::Gone;
  std::string display;
  long pid = 0;  // the holder's process, when connected
};

// Asks the holder of the name to show its dock and waits up to `timeout` for its answer.
Answer hand_over(const std::string& address, std::chrono::milliseconds timeout);

// The holder's side: takes one waiting second start from the claimed socket and, when it is the
// user's own, runs `show` (which shows the dock) and tells it that the dock is shown on `display`.
// False when none was waiting or it came from another user (neither shown nor answered).
bool answer_second_start(int fd, std::string_view display, const std::function<void()>& show);

// What a start does.
enum class Start {
  Run,           // the program runs and keeps the claim
  RunUnguarded,  // the program runs without a claim (its line says why)
  Retry,         // the holder went meanwhile: claim again
  HandedOver,    // the running program shows its dock; end with success
  Refuse,        // end with a failure (its line says why)
};

// The decision table: from the claim's state, the holder's answer when the name was taken, and
// whether that answer came from this start's display.
Start decide_start(Claim::State claim, const std::optional<Answer>& answer, bool same_display);

struct StartPlan {
  Start what = Start::RunUnguarded;  // never Retry
  int fd = -1;       // Run: the claimed socket, to answer later starts with
  std::string line;  // for standard error; empty: nothing to say
};

// Claims the name for `data_folder`, or hands over to its holder, claiming again (a few times)
// when the holder ended in between. `display` is this start's X display name.
StartPlan start_as_one_program(const std::filesystem::path& data_folder, std::string_view display,
                               unsigned uid, std::chrono::milliseconds timeout);

}  // namespace mirvane::shell
