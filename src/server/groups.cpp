// Groups: their members and roles, join requests, versions, dissolution.
//
// "AddGroup" brings the group's address; its first member is the creator and
// the group's one owner, who stays in it until it is dissolved. Versions: the
// group's own Version is 1 at creation and moves on with each change of its
// record, its member count included; member_ver and join_ver (group_versions)
// move on with each change of the member list and of the join requests, and
// the changed rows take the new value, so a client that kept the last value
// it saw reads the rows changed since. A removed member keeps his row with
// in_group NOT_IN_GROUP, so that such a client learns of the removal too.
//
// Dissolving (status GROUP_STATUS_DISSOLVE) is final: the group, its members
// and its join requests can still be read, but nothing of them changes.
//
// The join requests carry no operating user, only the applicant: agreeing
// to one is recorded and admits nobody, since the applicant could otherwise
// admit himself. Members join through "AddGroupUser" alone.
#include <algorithm>
#include <unordered_set>

#include "server/areas.h"
#include "server/built_sql.h"

namespace server {
namespace {

using wire::GROUP_JOIN_STATE_AGREE;
using wire::GROUP_JOIN_STATE_APPLY;
using wire::GROUP_ROLE_OWNER;

bool isMember(Transaction& tx, std::string_view group, std::string_view user) {
  return tx
      .Row<std::int64_t>("SELECT 1 FROM group_users WHERE group_addr = ?1 AND user_addr = ?2 AND in_group = 1", group,
                         user)
      .has_value();
}

}  // namespace

bool GroupExists(Transaction& tx, std::string_view addr) {
  return tx.Row<std::int64_t>("SELECT 1 FROM chat_groups WHERE addr = ?1", addr).has_value();
}

void RequireGroup(Transaction& tx, std::string_view addr, std::string_view member) {
  Require(!addr.empty(), std::string(member) + " is required");
  if (!GroupExists(tx, addr)) throw Refused(kNotFound, "no group " + Quoted(addr));
}

void RequireMember(Transaction& tx, std::string_view group, std::string_view user) {
  if (!isMember(tx, group, user))
    throw Refused(kForbidden, Quoted(user) + " is not a member of group " + Quoted(group));
}

void RequireOpenGroup(Transaction& tx, std::string_view addr, std::string_view member) {
  RequireGroup(tx, addr, member);
  if (tx.Row<std::int64_t>("SELECT status FROM chat_groups WHERE addr = ?1", addr) == wire::GROUP_STATUS_DISSOLVE)
    throw Refused(kConflict, "group " + Quoted(addr) + " is dissolved");
}

namespace {

void requireRole(const std::optional<std::int64_t>& role) {
  RequireIn(role, {GROUP_ROLE_OWNER, wire::GROUP_ROLE_MANAGER, wire::GROUP_ROLE_NORMAL, wire::GROUP_ROLE_BLACK},
            "role");
}

void requireDisturb(const std::optional<std::int64_t>& disturb) {
  RequireIn(disturb, {wire::DISTURB_OFF, wire::DISTURB_ON, wire::DISTURB_ON_AT}, "disturb");
}

template <class R>
void requireGroupSettings(const R& group) {
  RequireIn(group.GType, {wire::GROUP_TYPE_PRIVATE, wire::GROUP_TYPE_PUBLIC}, "g_type");
  RequireIn(group.ConfNewMemberHistory,
            {wire::NEW_MEMBER_HISTORY_NO, wire::NEW_MEMBER_HISTORY_THREE_DAY, wire::NEW_MEMBER_HISTORY_SEVEN_DAY,
             wire::NEW_MEMBER_HISTORY_THIRTY_DAY},
            "conf_new_member_history");
  Require(std::optional<std::int64_t>(group.MaxUserCnt).value_or(0) >= 0, "max_user_cnt must not be negative");
}

// The owner's address; empty only while a new group has no members yet.
std::string ownerOf(Transaction& tx, std::string_view group) {
  return tx
      .Row<std::string>("SELECT user_addr FROM group_users WHERE group_addr = ?1 AND role = ?2 AND in_group = 1",
                        group, GROUP_ROLE_OWNER)
      .value_or("");
}

enum class GroupList { Members = 0, JoinRequests = 1 };

std::int64_t groupVersion(Transaction& tx, std::string_view group, GroupList list) {
  return tx
      .Row<std::int64_t>("SELECT IIF(?2 = 0, member_ver, join_ver) FROM group_versions WHERE group_addr = ?1", group,
                         static_cast<int>(list))
      .value_or(0);
}

// Moves member_ver or join_ver on by one and answers it; the rows changed
// take it as their version.
std::int64_t nextGroupVersion(Transaction& tx, std::string_view group, GroupList list) {
  tx.Exec("INSERT INTO group_versions (group_addr, ctime, utime) VALUES (?1, ?2, ?2) ON CONFLICT (group_addr) DO NOTHING",
          group, tx.Now());
  return tx
      .Row<std::int64_t>(
          "UPDATE group_versions SET member_ver = member_ver + IIF(?2 = 0, 1, 0), "
          "join_ver = join_ver + IIF(?2 = 1, 1, 0), utime = ?3 WHERE group_addr = ?1 "
          "RETURNING IIF(?2 = 0, member_ver, join_ver)",
          group, static_cast<int>(list), tx.Now())
      .value();
}

// Stores the group's member count, refusing more members than its
// max_user_cnt (0: no limit). A new count is a change of the group's record
// and moves its version on; a new group, stored at version 0 without
// members, so reaches version 1.
void countMembers(Transaction& tx, std::string_view group) {
  const std::int64_t count =
      tx.Row<std::int64_t>("SELECT COUNT(*) FROM group_users WHERE group_addr = ?1 AND in_group = 1", group).value();
  const std::int64_t most = tx.Row<std::int64_t>("SELECT max_user_cnt FROM chat_groups WHERE addr = ?1", group).value();
  if (most > 0 && count > most)
    throw Refused(kConflict, "group " + Quoted(group) + " would have " + std::to_string(count) +
                                 " members, more than its max_user_cnt " + std::to_string(most));
  tx.Exec("UPDATE chat_groups SET user_cnt = ?2, version = version + 1, utime = ?3 WHERE addr = ?1 AND user_cnt <> ?2",
          group, count, tx.Now());
}

// A former member comes back with the fields sent and in_group IN_GROUP.
constexpr Sql kJoin =
    "INSERT INTO group_users (group_addr, user_addr, nickname, avatar_id, avatar_url, content, in_group, role, "
    "permission, msg_min_id, disturb, version, ctime, utime) "
    "VALUES (:group_addr, :user_addr, :nickname, :avatar_id, :avatar_url, :content, 1, :role, :permission, "
    ":msg_min_id, :disturb, :version, :now, :now) "
    "ON CONFLICT (group_addr, user_addr) DO UPDATE SET nickname = excluded.nickname, avatar_id = excluded.avatar_id, "
    "avatar_url = excluded.avatar_url, content = excluded.content, in_group = 1, role = excluded.role, "
    "permission = excluded.permission, msg_min_id = excluded.msg_min_id, disturb = excluded.disturb, "
    "version = excluded.version, utime = excluded.utime";

// Adds the listed users who are not in the group; one listed again, or
// already in it, keeps what he has (the creator may be listed twice). Only
// `owner` may have the role owner. The list's own rules are checked before
// anything is looked up. Answers the member version.
std::int64_t addMembers(Transaction& tx, const std::string& group, std::string_view owner,
                        const std::vector<data::GroupUser>& members) {
  std::vector<const data::GroupUser*> listed;
  std::unordered_set<std::string_view> seen;
  for (const data::GroupUser& member : members) {
    Require(!member.UserAddr.empty(), "user_addr of group_user is required");
    Require(member.GroupAddr.empty() || member.GroupAddr == group,
            "group_user lists " + Quoted(member.UserAddr) + " for group " + Quoted(member.GroupAddr) + ", not " +
                Quoted(group));
    requireRole(member.Role);
    requireDisturb(member.Disturb);
    Require(member.Role != GROUP_ROLE_OWNER || member.UserAddr == owner,
            Quoted(member.UserAddr) + " cannot have role 0: " + Quoted(owner) + " owns group " + Quoted(group));
    if (seen.insert(member.UserAddr).second) listed.push_back(&member);
  }
  std::vector<data::GroupUser> joining;
  for (const data::GroupUser* member : listed) {
    RequireUser(tx, member->UserAddr, "user_addr of group_user");
    if (isMember(tx, group, member->UserAddr)) continue;
    joining.push_back(*member);
    joining.back().GroupAddr = group;
  }
  if (joining.empty()) return groupVersion(tx, group, GroupList::Members);
  const std::int64_t version = nextGroupVersion(tx, group, GroupList::Members);
  for (const data::GroupUser& member : joining)
    tx.Exec(kJoin, Fields(member), Param("version", version), Param("now", tx.Now()));
  countMembers(tx, group);
  return version;
}

data::RespondGroup AddGroup(Transaction& tx, const data::RequestAddGroup& group) {
  Require(!group.Addr.empty(), "addr is required");
  Require(group.Users.GroupAddr.empty() || group.Users.GroupAddr == group.Addr,
          "group_user is for group " + Quoted(group.Users.GroupAddr) + ", not " + Quoted(group.Addr));
  Require(!group.Users.Users.empty(), "group_user lists no member: the first is the creator");
  requireGroupSettings(group);
  const data::GroupUser& creator = group.Users.Users.front();
  Require(creator.Role == GROUP_ROLE_OWNER, "the first member, the creator, must have role 0 (owner)");
  if (GroupExists(tx, group.Addr))
    throw Refused(kConflict, "group " + Quoted(group.Addr) + " exists");
  tx.Exec("INSERT INTO chat_groups (addr, name, head_url, introduction, content, domain, g_type, config, max_user_cnt, "
          "vip_level, msg_visible_range, conf_member_protection, conf_group_membership_restriction, "
          "conf_full_site_no_speaking, conf_modify_head_nickname, conf_new_member_history, pinned_msg_list, version, "
          "ctime, utime) "
          "VALUES (:addr, :name, :head_url, :introduction, :content, :domain, :g_type, :config, :max_user_cnt, "
          ":vip_level, :msg_visible_range, :conf_member_protection, :conf_group_membership_restriction, "
          ":conf_full_site_no_speaking, :conf_modify_head_nickname, :conf_new_member_history, :pinned_msg_list, 0, "
          ":now, :now)",
          Fields(group), Param("now", tx.Now()));
  const std::int64_t memberVer = addMembers(tx, group.Addr, creator.UserAddr, group.Users.Users);
  const std::int64_t version =
      tx.Row<std::int64_t>("SELECT version FROM chat_groups WHERE addr = ?1", group.Addr).value();
  return {.MemberVer = memberVer, .Version = version};
}

models::Groups ReadGroup(Transaction& tx, const data::QueryGroup& query) {
  RequireGroup(tx, query.Addr, "addr");
  return tx.Row<models::Groups>("SELECT * FROM chat_groups WHERE addr = ?1", query.Addr).value();
}

std::optional<models::GroupVersions> ReadGroupVersion(Transaction& tx, const data::QueryGroupVersion& query) {
  RequireGroup(tx, query.GroupAddr, "group_addr");
  return tx.Row<models::GroupVersions>("SELECT * FROM group_versions WHERE group_addr = ?1", query.GroupAddr);
}

constexpr Sql kUpdateGroup = Built<[] {
  return "UPDATE chat_groups SET " + SetWhenGiven<data::RequestModifyGroup>() +
         "version = version + 1, utime = :now WHERE addr = :addr RETURNING version";
}>();

// Sets the fields the request sends; status DISSOLVE dissolves the group.
// Answers the group's new version.
std::int64_t ModifyGroup(Transaction& tx, const data::RequestModifyGroup& change) {
  RequireOpenGroup(tx, change.Addr, "addr");
  RequireIn(change.Status, {wire::GROUP_STATUS_NORMAL, wire::GROUP_STATUS_DISSOLVE}, "status");
  requireGroupSettings(change);
  const std::int64_t version = tx.Row<std::int64_t>(kUpdateGroup, Fields(change), Param("now", tx.Now())).value();
  countMembers(tx, change.Addr);  // a new max_user_cnt must still hold the members
  return version;
}

// The applicant's join request, if any.
std::optional<models::GroupJoinRequests> joinRequestOf(Transaction& tx, std::string_view group, std::string_view user) {
  return tx.Row<models::GroupJoinRequests>(
      "SELECT * FROM group_join_requests WHERE group_addr = ?1 AND from_addr = ?2", group, user);
}

// The join requests of users who have been added: removed, or with
// "remove_join" false the open ones agreed to.
void settleJoinRequests(Transaction& tx, std::string_view group, const std::vector<data::GroupUser>& added,
                        bool remove) {
  std::optional<std::int64_t> version;  // moved on at the first change
  for (const data::GroupUser& member : added) {
    const auto request = joinRequestOf(tx, group, member.UserAddr);
    if (!request || (!remove && request->State != GROUP_JOIN_STATE_APPLY)) continue;
    if (!version) version = nextGroupVersion(tx, group, GroupList::JoinRequests);
    if (remove) {
      tx.Exec("DELETE FROM group_join_requests WHERE id = ?1", request->Id);
    } else {
      tx.Exec("UPDATE group_join_requests SET state = ?2, version = ?3, utime = ?4 WHERE id = ?1", request->Id,
              GROUP_JOIN_STATE_AGREE, *version, tx.Now());
    }
  }
}

// Adds the users who are not members; answers the member version.
std::int64_t AddGroupUser(Transaction& tx, const data::GroupUsers& add) {
  RequireOpenGroup(tx, add.GroupAddr, "group_addr");
  const std::int64_t version = addMembers(tx, add.GroupAddr, ownerOf(tx, add.GroupAddr), add.Users);
  settleJoinRequests(tx, add.GroupAddr, add.Users, add.RemoveJoin);
  return version;
}

// One user's membership row (former members too), or with no user_addr the
// rows changed after "version", at most "count" of them (0: all).
std::vector<models::GroupUsers> ReadGroupUser(Transaction& tx, const data::QueryGroupUser& query) {
  RequireGroup(tx, query.GroupAddr, "group_addr");
  if (query.UserAddr) {
    RequireUser(tx, *query.UserAddr, "user_addr");
    auto member = tx.Row<models::GroupUsers>("SELECT * FROM group_users WHERE group_addr = ?1 AND user_addr = ?2",
                                             query.GroupAddr, *query.UserAddr);
    if (!member)
      throw Refused(kNotFound, Quoted(*query.UserAddr) + " has never been in group " + Quoted(query.GroupAddr));
    return {std::move(*member)};
  }
  const std::int64_t version = query.Version.value_or(0);
  const std::int64_t count = query.Count.value_or(0);
  Require(version >= 0, "version must not be negative");
  return tx.Rows<models::GroupUsers>(
      "SELECT * FROM group_users WHERE group_addr = ?1 AND version > ?2 ORDER BY version, id LIMIT ?3",
      query.GroupAddr, version, RowLimit(count));
}

// Takes the users out of the group; the owner stays until it is dissolved.
// Answers the member version.
std::int64_t RemoveGroupUser(Transaction& tx, const data::RequestRemoveGroupUser& remove) {
  RequireOpenGroup(tx, remove.GroupAddr, "group_addr");
  const std::string owner = ownerOf(tx, remove.GroupAddr);
  for (const std::string& user : remove.UserAddrs) {
    RequireUser(tx, user, "an address of user_addrs");
    RequireMember(tx, remove.GroupAddr, user);
    if (user == owner)
      throw Refused(kConflict, Quoted(user) + " owns group " + Quoted(remove.GroupAddr) +
                                   " and cannot be removed; dissolve the group instead");
  }
  if (remove.UserAddrs.empty()) return groupVersion(tx, remove.GroupAddr, GroupList::Members);
  const std::int64_t version = nextGroupVersion(tx, remove.GroupAddr, GroupList::Members);
  for (const std::string& user : remove.UserAddrs)
    tx.Exec("UPDATE group_users SET in_group = ?3, version = ?4, utime = ?5 WHERE group_addr = ?1 AND user_addr = ?2",
            remove.GroupAddr, user, wire::NOT_IN_GROUP, version, tx.Now());
  countMembers(tx, remove.GroupAddr);
  return version;
}

constexpr Sql kUpdateMember = Built<[] {
  return "UPDATE group_users SET " + SetWhenGiven<data::RequestModifyGroupUser>() +
         "version = :version, utime = :now WHERE group_addr = :group_addr AND user_addr = :user_addr";
}>();

// Sets the fields the request sends on a member; ownership does not move.
// Answers the member version.
std::int64_t ModifyGroupUser(Transaction& tx, const data::RequestModifyGroupUser& change) {
  RequireOpenGroup(tx, change.GroupAddr, "group_addr");
  RequireUser(tx, change.UserAddr, "user_addr");
  RequireMember(tx, change.GroupAddr, change.UserAddr);
  requireRole(change.Role);
  requireDisturb(change.Disturb);
  const bool owner = ownerOf(tx, change.GroupAddr) == change.UserAddr;
  if (change.Role && owner && *change.Role != GROUP_ROLE_OWNER)
    throw Refused(kConflict, Quoted(change.UserAddr) + " owns group " + Quoted(change.GroupAddr) +
                                 " and keeps role 0 until it is dissolved");
  if (change.Role && !owner && *change.Role == GROUP_ROLE_OWNER)
    throw Refused(kConflict, Quoted(change.UserAddr) + " cannot have role 0: group " + Quoted(change.GroupAddr) +
                                 " has its owner");
  const std::int64_t version = nextGroupVersion(tx, change.GroupAddr, GroupList::Members);
  tx.Exec(kUpdateMember, Fields(change), Param("version", version), Param("now", tx.Now()));
  return version;
}

models::GroupJoinRequests ReadGroupJoinRequest(Transaction& tx, const data::QueryGroupJoinRequest& query) {
  RequireGroup(tx, query.GroupAddr, "group_addr");
  RequireUser(tx, query.UserAddr, "user_addr");
  auto request = joinRequestOf(tx, query.GroupAddr, query.UserAddr);
  if (!request)
    throw Refused(kNotFound, "no join request of " + Quoted(query.UserAddr) + " to group " + Quoted(query.GroupAddr));
  return std::move(*request);
}

// The group's join requests changed after "version", at most "count" of
// them (0: all).
std::vector<models::GroupJoinRequests> ReadGroupJoinRequests(Transaction& tx,
                                                             const data::QueryGroupJoinRequests& query) {
  RequireGroup(tx, query.GroupAddr, "group_addr");
  Require(query.Version >= 0, "version must not be negative");
  return tx.Rows<models::GroupJoinRequests>(
      "SELECT * FROM group_join_requests WHERE group_addr = ?1 AND version > ?2 ORDER BY version, id LIMIT ?3",
      query.GroupAddr, query.Version, RowLimit(query.Count));
}

// One request per applicant and group. Without a state it applies (again,
// keeping the stored text unless "Content" is sent); agreeing or refusing
// answers the request there is. Answers the request's id.
std::int64_t WriteGroupJoinRequest(Transaction& tx, const data::GroupJoinRequest& write) {
  RequireOpenGroup(tx, write.GroupAddr, "group_addr");
  RequireUser(tx, write.FromAddr, "FromAddr");
  RequireIn(write.State, {GROUP_JOIN_STATE_APPLY, GROUP_JOIN_STATE_AGREE, wire::GROUP_JOIN_STATE_REFUSE}, "State");
  const std::int64_t state = write.State.value_or(GROUP_JOIN_STATE_APPLY);
  if (state == GROUP_JOIN_STATE_APPLY && isMember(tx, write.GroupAddr, write.FromAddr))
    throw Refused(kConflict, Quoted(write.FromAddr) + " is already a member of group " + Quoted(write.GroupAddr));
  if (state != GROUP_JOIN_STATE_APPLY && !joinRequestOf(tx, write.GroupAddr, write.FromAddr))
    throw Refused(kNotFound, "no join request of " + Quoted(write.FromAddr) + " to group " + Quoted(write.GroupAddr) +
                                 " to answer");
  const std::int64_t version = nextGroupVersion(tx, write.GroupAddr, GroupList::JoinRequests);
  return tx
      .Row<std::int64_t>(
          "INSERT INTO group_join_requests (group_addr, from_addr, content, state, version, ctime, utime) "
          "VALUES (?1, ?2, COALESCE(?3, ''), ?4, ?5, ?6, ?6) "
          "ON CONFLICT (group_addr, from_addr) DO UPDATE SET content = COALESCE(?3, content), state = excluded.state, "
          "version = excluded.version, utime = excluded.utime RETURNING id",
          write.GroupAddr, write.FromAddr, write.Content, state, version, tx.Now())
      .value();
}

}  // namespace

void AddGroupArea(Registry& registry) {
  registry.Add(wire::kAddGroup, AddGroup);
  registry.Add(wire::kReadGroup, ReadGroup, Access::Read);
  registry.Add(wire::kReadGroupVersion, ReadGroupVersion, Access::Read);
  registry.Add(wire::kModifyGroup, ModifyGroup);
  registry.Add(wire::kAddGroupUser, AddGroupUser);
  registry.Add(wire::kReadGroupUser, ReadGroupUser, Access::Read);
  registry.Add(wire::kRemoveGroupUser, RemoveGroupUser);
  registry.Add(wire::kModifyGroupUser, ModifyGroupUser);
  registry.Add(wire::kReadGroupJoinRequest, ReadGroupJoinRequest, Access::Read);
  registry.Add(wire::kReadGroupJoinRequests, ReadGroupJoinRequests, Access::Read);
  registry.Add(wire::kWriteGroupJoinRequest, WriteGroupJoinRequest);
}

}  // namespace server
