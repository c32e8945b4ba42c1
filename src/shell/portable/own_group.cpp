#include "shell/portable/own_group.h"

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace mirvane::shell {
namespace {

// Large enough for any entry of the files database; a longer one (ERANGE) is read again with
// more room, up to a bound past which the accounts count as unknown.
constexpr std::size_t kEntryRoom = 16384;
constexpr std::size_t kMostRoom = 1 << 20;

// One entry through a reentrant lookup (`lookup(entry, buf, found)` answering its errno), read
// again with more room while it asks for it. Answers the lookup's last errno.
template <typename Entry, typename Lookup>
int read_entry(Entry& entry, Entry*& found, std::vector<char>& buf, Lookup lookup) {
  for (;;) {
    found = nullptr;
    const int e = lookup(&entry, buf.data(), buf.size(), &found);
    if (e != ERANGE || buf.size() >= kMostRoom) return e;
    buf.resize(buf.size() * 2);
  }
}

std::optional<std::string> user_name(unsigned uid) {
  std::vector<char> buf(kEntryRoom);
  passwd pw{};
  passwd* found = nullptr;
  const int e = read_entry(pw, found, buf, [uid](passwd* p, char* b, std::size_t n, passwd** f) {
    return ::getpwuid_r(uid, p, b, n, f);
  });
  if (e != 0 || !found || !found->pw_name) return std::nullopt;
  return std::string(found->pw_name);
}

std::optional<GroupMembers> group_members(unsigned gid) {
  GroupMembers members;
  std::vector<char> buf(kEntryRoom);
  group gr{};
  group* listed = nullptr;
  const int e = read_entry(gr, listed, buf, [gid](group* g, char* b, std::size_t n, group** f) {
    return ::getgrgid_r(gid, g, b, n, f);
  });
  if (e != 0 || !listed) return std::nullopt;
  for (char** m = listed->gr_mem; m && *m; ++m) members.listed.emplace_back(*m);

  static std::mutex walking;
  const std::lock_guard<std::mutex> hold(walking);
  ::setpwent();
  int last = 0;
  for (;;) {
    passwd pw{};
    passwd* found = nullptr;
    // An entry too long for the room is read again with more: getpwent_r stays before it.
    last = read_entry(pw, found, buf, ::getpwent_r);
    if (last != 0 || !found) break;
    if (found->pw_gid == gid) members.primary.push_back(found->pw_uid);
  }
  ::endpwent();
  // Only a walk to the end (ENOENT) saw every user of the group.
  if (last != ENOENT) return std::nullopt;
  return members;
}

}  // namespace

bool group_is_users_alone(const std::optional<GroupMembers>& group, unsigned uid,
                          const std::optional<std::string>& name) {
  if (!group || !name) return false;
  const auto& primary = group->primary;
  const auto& listed = group->listed;
  const bool others_primary = std::any_of(primary.begin(), primary.end(), [&](unsigned u) { return u != uid; });
  const bool others_listed =
      std::any_of(listed.begin(), listed.end(), [&](const std::string& n) { return n != *name; });
  if (others_primary || others_listed) return false;
  return !group->primary.empty() || !group->listed.empty();
}

bool users_own_group(unsigned gid, unsigned uid) {
  const auto name = user_name(uid);
  if (!name) return false;
  return group_is_users_alone(group_members(gid), uid, name);
}

}  // namespace mirvane::shell
