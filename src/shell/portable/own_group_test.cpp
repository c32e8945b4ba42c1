/*
 * Checks the group ownership rule twice: first on hand-built member lists, where no system account
 * is touched, then on real accounts. The second test creates two users and an empty group through
 * the system's commands, compares `users_own_group` before and after one user joins the other's
 * group, and removes the accounts as the `Made` objects go out of scope. It skips itself without
 * root or when an account cannot be created.
 */
#include "shell/portable/own_group.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace mirvane::shell {
namespace {

TEST(OwnGroup, AGroupIsTheUsersWhenTheUserIsItsOneMember) {
  struct Case {
    const char* what;
    std::optional<GroupMembers> group;
    std::optional<std::string> name;
    bool want;
  };
  const Case cases[] = {
      {"the user's primary group alone", GroupMembers{{}, {1000}}, "ann", true},
      {"primary and listed", GroupMembers{{"ann"}, {1000}}, "ann", true},
      {"listed alone", GroupMembers{{"ann"}, {}}, "ann", true},
      {"another's primary group too", GroupMembers{{}, {1000, 1001}}, "ann", false},
      {"another listed", GroupMembers{{"bob"}, {1000}}, "ann", false},
      {"another listed beside the user", GroupMembers{{"ann", "bob"}, {}}, "ann", false},
      {"another's alone", GroupMembers{{}, {1001}}, "ann", false},
      {"nobody's (a setgid program's)", GroupMembers{{}, {}}, "ann", false},
      {"a group the system does not know", std::nullopt, "ann", false},
      {"a user the system does not know", GroupMembers{{}, {1000}}, std::nullopt, false},
  };
  for (const Case& c : cases) EXPECT_EQ(group_is_users_alone(c.group, 1000, c.name), c.want) << c.what;
}

// Gives the command's exit code, or -1 when the shell did not exit normally, so only 0 means
// success.
int run(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An account made for the test the way the system makes them (useradd, groupadd), gone with it.
struct Made {
  std::string name;
  bool user;
  bool ok;
  // `ok` is initialised last because its command reads `name` and `user`; members follow
  // declaration order, so keep it declared after them.
  Made(std::string n, bool is_user)
      : name(std::move(n)), user(is_user), ok(run((user ? "useradd " : "groupadd ") + name) == 0) {}
  // An account whose creation failed, perhaps because the name was already taken, is not deleted.
  ~Made() {
    if (ok) run((user ? "userdel " : "groupdel ") + name);
  }
  // Call this and `gid` only when `ok` is true: both dereference the entry found.
  unsigned uid() const { return ::getpwnam(name.c_str())->pw_uid; }
  unsigned gid() const { return user ? ::getpwnam(name.c_str())->pw_gid : ::getgrnam(name.c_str())->gr_gid; }
};

// What the system's own accounts say, as useradd makes them: each user a group of its own.
TEST(OwnGroup, TheSystemsAccountsOfUsersMadeAsUseraddMakesThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make users";
  const std::string tag = std::to_string(::getpid());
  Made ann("mvga" + tag, true), bob("mvgb" + tag, true), empty("mvge" + tag, false);
  if (!ann.ok || !bob.ok || !empty.ok) GTEST_SKIP() << "no user can be made here (useradd, groupadd)";
  EXPECT_TRUE(users_own_group(ann.gid(), ann.uid()));
  EXPECT_FALSE(users_own_group(bob.gid(), ann.uid())) << "another user's group";
  EXPECT_FALSE(users_own_group(empty.gid(), ann.uid())) << "a group with no member";
  // `-a` keeps bob's other supplementary groups. This has to follow the first check, since it
  // turns the same call's answer from true to false.
  ASSERT_EQ(run("usermod -a -G " + ann.name + " " + bob.name), 0);
  EXPECT_FALSE(users_own_group(ann.gid(), ann.uid())) << "another user listed in it";
}

}  // namespace
}  // namespace mirvane::shell
