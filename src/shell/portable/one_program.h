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
// The claim lives beside the documents it protects, in `instance` in the data folder
// (`instance_folder`), so that every start over that folder meets it, however it was started:
// with the session's runtime folder or without one (su, cron, a session without logind), in a
// sandbox with a /run of its own. It is two files named for the data folder (`instance_name`):
// `<name>.lock`, which the running program holds locked (flock) for as long as it runs, and
// `<name>.sock`, a Unix stream socket it listens on. The lock is the claim: the kernel lets one
// open file hold it, and drops it the moment the holder ends, also when it crashes or is killed,
// so a stale lock never blocks a start. Only the lock's holder touches the socket's file: a crash
// leaves it behind, and the next holder replaces it, so two starts at once still end with one
// program. No other user may write in the data folder or enter the claim's folder, so none can
// take the claim, answer in the program's place or keep a start waiting. A folder the user's own
// group may write in is still the user's alone (own_group.h): umask 002 with a group per user
// makes every folder so. Both files carry the sticky bit, which tells a periodic clean-up
// (systemd-tmpfiles) to leave them, should the data folder be kept where one runs (under /tmp,
// as a kiosk's or a test's may be). Every file and socket here is close-on-exec: no process the
// program starts keeps the claim.
//
// A start that cannot make sure it runs alone does not run: no usable claim folder, a claim it
// cannot take, or one held by another user's process all end it with a line saying why. Two
// programs over one data folder would each write their copies whole, and the user's notes go.
// On a data folder turned read-only since a program last ran there the lock is still taken, but
// no socket can be made: that program runs, and a later start, which cannot reach it, ends.
//
// A second start connects to the socket and waits for the holder's answer: "shown" once it has
// shown its dock, or "ending" while it ends (it quits, or its last box is up after its pages were
// lost); an ending holder keeps that connection open until its process ends, and the start waits
// for that, then claims the folder itself. Either side checks the other's user (SO_PEERCRED)
// before acting on it.
//
// Cannot do: a start made after someone deleted the claim's files under the running program (the
// data folder removed and made again while it runs) does not see it.
//
// Threads: any; nothing here keeps state. Every call is a few system calls except `hand_over`
// (and `start_as_one_program`), which waits for the holder's answer up to its bounds; a folder
// that its group may write in also costs a walk of the password database (own_group.h).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/portable/own_group.h"

namespace mirvane::shell {

// The claim's file name (without its ending) for a data folder. The folder is made absolute and
// canonical first, as far as it exists, so two spellings of one folder give one name.
std::string instance_name(const std::filesystem::path& data_folder);

// The folder the claim lives in: `instance` in `data_folder` (absolute), both made when missing
// with mode 0700 whatever the umask. `uid` must own the data folder with no other user allowed
// to write in it (there no other user can make the claim's folder first, or swap it for theirs),
// and the claim's folder must be a folder, not a link, that `uid` owns and nobody else may enter.
// `own_group` tells whether a group is the user's alone (users_own_group, in own_group.h).
// Error: why it cannot be used.
Result<std::filesystem::path> instance_folder(
    const std::filesystem::path& data_folder, unsigned uid,
    const std::function<bool(unsigned gid, unsigned uid)>& own_group = users_own_group);

// Where one data folder's claim lives.
struct InstancePlace {
  std::filesystem::path folder;  // instance_folder
  std::string name;              // instance_name
};

// An X display name without its screen number (":1.0" and ":1" are one display).
std::string display_of(std::string_view name);

struct Claim {
  enum class State { Claimed, Taken, Unavailable };
  State state = State::Unavailable;
  // Claimed: the listening socket (non-blocking, close-on-exec), which the caller owns; -1 when
  // none could be made (`error` says why): later starts cannot reach this holder.
  int fd = -1;
  int lock = -1;  // Claimed: the locked file (close-on-exec); the claim lasts while it is open
  long holder = 0;    // Taken: the holder's process, as it wrote it in the lock (0: not known)
  std::string error;  // Unavailable: why the folder could not be claimed; Claimed: see `fd`
};

// Takes the lock and listens on the socket, replacing a file a holder left behind, and marks both
// files sticky. On a disk turned read-only the lock is still taken, through the file a holder
// made before, and the socket cannot be made. `uid`: the user whose folder `place.folder` must be.
Claim claim_instance(const InstancePlace& place, unsigned uid);

struct Answer {
  enum class State {
    Shown,    // the holder showed its dock; `display` is where
    Ending,   // the holder is ending and had not ended within the bound
    NotOurs,  // the holder is another user's process
    Silent,   // no answer within the bound
    Gone,     // nobody listens on the socket (any more), the holder ended while asked, or the
              // folder is no longer one only `uid` can reach (claiming again says why)
  };
  State state = State::Gone;
  std::string display;
  long pid = 0;  // the holder's process, when connected
};

struct HandOverBounds {
  std::chrono::milliseconds answer{10000};  // for the holder's answer
  std::chrono::milliseconds ending{40000};  // for a holder that is ending to end
};

// Asks the holder of `place` to show its dock and waits up to `bounds.answer` for its answer. A
// holder that answers it is ending is waited for up to `bounds.ending`, after `on_ending` (may be
// empty) is told its process: Gone once it has ended. The folder is checked as claim_instance
// checks it, for the user `uid`, before anything in it is reached.
Answer hand_over(const InstancePlace& place, unsigned uid, const HandOverBounds& bounds,
                 const std::function<void(long pid)>& on_ending = {});

// What the holder said to a second start.
struct Asked {
  enum class What { None, Shown, Ending };
  // None: nobody was waiting, or it came from another user (neither shown nor answered).
  What what = What::None;
  // Ending: the start's connection, which the caller keeps open until the process ends (the
  // start waits for it to close); -1 otherwise.
  int connection = -1;
};

// The holder's side: takes one waiting second start from the claimed socket and, when it is the
// user's own: while the program runs, runs `show` (which shows the dock) and tells it that the
// dock is shown on `display`; once `ending`, tells it so.
Asked answer_second_start(int fd, std::string_view display, bool ending,
                          const std::function<void()>& show);

// What a start does. There is no running without the claim.
enum class Start {
  Run,         // the program runs and keeps the claim
  Retry,       // the holder went meanwhile: claim again
  HandedOver,  // the running program shows its dock; end with success
  Refuse,      // end with a failure (its line says why)
};

// The decision table: from the claim's state, the holder's answer when the folder was taken, and
// whether that answer came from this start's display.
Start decide_start(Claim::State claim, const std::optional<Answer>& answer, bool same_display);

struct StartPlan {
  Start what = Start::Refuse;  // never Retry
  int fd = -1;    // Run: the claimed socket, to answer later starts with; -1: none (see `line`)
  int lock = -1;  // Run: the claim's lock, open for the rest of the process
  std::string line;  // for standard error, also for a Run without a socket; empty: nothing to say
};

// Claims `data_folder` in instance_folder(data_folder, uid), or hands over to its holder,
// claiming again (a few times) when the holder ended in between. `display` is this start's X
// display name; `say` gets a line to show at once while the start waits for a holder that is
// ending.
StartPlan start_as_one_program(const std::filesystem::path& data_folder, std::string_view display,
                               unsigned uid, const HandOverBounds& bounds,
                               const std::function<void(const std::string&)>& say);

}  // namespace mirvane::shell
