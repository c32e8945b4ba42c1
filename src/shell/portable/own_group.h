// Whether a folder's group lets anyone but its owner write in it. Most systems give each user a
// group of their own (Debian's useradd, pam_umask's `usergroups`), and with it a umask of 002, so
// that every folder the user makes is group-writable: such a folder is still the user's alone,
// and refusing it would refuse ordinary users. A group counts as the user's own when the accounts
// show the user as its one member, by primary group or by its member list; a group with no
// member at all does not (setgid programs write through such groups), nor one the system does
// not know.
//
// Threads: `group_is_users_alone` is pure. `users_own_group` reads the system's account
// databases, the whole password database among them (no call names a group's primary members):
// it serialises its own calls, but getpwent's iteration is the process's, so nothing else may
// walk that database meanwhile. Only a folder that is group-writable costs that walk.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mirvane::shell {

struct GroupMembers {
  std::vector<std::string> listed;  // the group's member list, by name
  std::vector<unsigned> primary;    // the users whose primary group it is
};

// True when `group` has the user `uid`, named `name`, as its one member. Nothing for `group`
// (a group the system does not know) or `name` (a user it does not know) answers false.
bool group_is_users_alone(const std::optional<GroupMembers>& group, unsigned uid,
                          const std::optional<std::string>& name);

// The same for group `gid`, as the system's accounts say.
bool users_own_group(unsigned gid, unsigned uid);

}  // namespace mirvane::shell
