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

bool more_room(std::vector<char>& buf) {
  if (buf.size() >= kMostRoom) return false;
  buf.resize(buf.size() * 2);
  return true;
}

std::optional<std::string> user_name(unsigned uid) {
  std::vector<char> buf(kEntryRoom);
  for (;;) {
    passwd pw{};
    passwd* found = nullptr;
    const int e = ::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found);
    if (e == ERANGE && more_room(buf)) continue;
    if (e != 0 || !found || !found->pw_name) return std::nullopt;
    return std::string(found->pw_name);
  }
}

std::optional<GroupMembers> group_members(unsigned gid) {
  GroupMembers members;
  std::vector<char> buf(kEntryRoom);
  for (;;) {
    group gr{};
    group* found = nullptr;
    const int e = ::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found);
    if (e == ERANGE && more_room(buf)) continue;
    if (e != 0 || !found) return std::nullopt;
    for (char** m = found->gr_mem; m && *m; ++m) members.listed.emplace_back(*m);
    break;
  }
  static std::mutex walking;
  const std::lock_guard<std::mutex> hold(walking);
  ::setpwent();
  bool whole = false;
  for (;;) {
    passwd pw{};
    passwd* found = nullptr;
    const int e = ::getpwent_r(&pw, buf.data(), buf.size(), &found);
    // The entry is read again with more room: getpwent_r stays before it.
    if (e == ERANGE && more_room(buf)) continue;
    if (e == ENOENT) whole = true;
    if (e != 0 || !found) break;
    if (found->pw_gid == gid) members.primary.push_back(found->pw_uid);
  }
  ::endpwent();
  // A walk cut short may have missed another user of the group.
  if (!whole) return std::nullopt;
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
