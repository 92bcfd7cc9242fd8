// The team's group: creating and refreshing it, changing it and its members,
// and its join requests.
#include "im/tasks/group.h"

#include "im/tasks/post.h"
#include "im/tasks/register.h"
#include "im/tasks/validate.h"
#include "wire/values.h"

namespace im::tasks {
namespace {

// The member limit sent with every group created through Func_CreateGroup.
constexpr std::int64_t kMaxGroupUsers = 9999;

// The users of these indexes, in order; none as soon as a slot gives nothing.
std::optional<std::vector<UserPtr>> usersOf(Task_cl& task, const std::vector<std::int64_t>& indexes) {
  // Reserved up front because every index becomes one entry. A single missing user discards the
  // whole list, so callers never post a partial member list. An empty index list gives an empty
  // vector, not nullopt.
  std::vector<UserPtr> users;
  users.reserve(indexes.size());
  for (const std::int64_t index : indexes) {
    UserPtr user = task.GetUserInfo(index);
    if (!user) return std::nullopt;
    users.push_back(std::move(user));
  }
  return users;
}

// Copies the address and nickname from the user record into a member of the given group with the
// given role.
data::GroupUser memberOf(const std::string& groupAddr, const UserInfo_st& user, std::int64_t role) {
  return {.GroupAddr = groupAddr, .UserAddr = user.UserAddr, .Nickname = user.Nickname, .Role = role};
}

}  // namespace

// The first index is the creator and owner. An empty or unresolvable list gives null before
// anything is posted. The group address is a 32-character random string made here, and the status
// starts as normal. Only the version is taken from the reply. The new record is returned, not
// stored in the slot; callers do that.
logic::Awaitable<GroupPtr> Func_CreateGroup(Task_cl& task, const std::string& name,
                                            const std::vector<std::int64_t>& userIndexes) {
  task.Log(LOG_DETAIL, "创建群");
  const auto users = usersOf(task, userIndexes);
  // Checking for an empty list keeps front() below valid.
  if (!users || users->empty()) co_return nullptr;
  const std::string& creator = users->front()->UserAddr;
  GroupInfo_st group{.GroupAddr = logic::GetRandomString(32), .Status = wire::GROUP_STATUS_NORMAL};
  data::RequestAddGroup request{.Addr = group.GroupAddr, .Name = name, .MaxUserCnt = kMaxGroupUsers};
  request.Users.GroupAddr = group.GroupAddr;
  for (const UserPtr& user : *users) {
    // The creator may be listed again among the members; each listing owns.
    const std::int64_t role = user->UserAddr == creator ? wire::GROUP_ROLE_OWNER : wire::GROUP_ROLE_NORMAL;
    request.Users.Users.push_back(memberOf(group.GroupAddr, *user, role));
  }
  const auto reply = co_await Post(task, wire::kAddGroup, request);
  if (!reply) co_return nullptr;
  // Address and status are set locally; only the version comes from the server.
  group.Version = reply->Version;
  co_return std::make_shared<const GroupInfo_st>(std::move(group));
}

// Fills only Version and Status into the caller's record; the address and other fields stay as
// they were. It posts without a failure message, so a failed read is not logged here.
logic::Awaitable<bool> Func_GetGroupInfo(Task_cl& task, GroupInfo_st& group, const std::string& addr) {
  task.Log(LOG_DETAIL, "获取群");
  const data::QueryGroup query{addr};
  const auto reply = co_await Post(task, wire::kReadGroup, query);
  if (!reply) co_return false;
  group.Version = reply->Version;
  group.Status = reply->Status;
  co_return true;
}

// The user is looked up first, then the team's group. If either is missing, the result is nullopt.
std::optional<std::pair<UserPtr, GroupPtr>> GetUserAndGroup(Task_cl& task, const TaskParam_st& param) {
  UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) return std::nullopt;
  GroupPtr group = task.GetGroupInfo();
  if (!group) return std::nullopt;
  return std::pair{std::move(user), std::move(group)};
}

namespace {

logic::Awaitable<bool> RunCreateGroup(Task_cl& task, const TaskParam_st& param) {
  // The actor goes first so that Func_CreateGroup makes them owner. "UserArray" follows in order.
  std::vector<std::int64_t> members{param.UserIndex};
  members.insert(members.end(), param.UserArray.begin(), param.UserArray.end());
  GroupPtr group = co_await Func_CreateGroup(task, param.Name, members);
  if (!group) co_return false;
  // The slot changes only on success; a failed creation leaves any earlier group in place.
  task.SetGroupInfo(std::move(group));
  co_return true;
}

// Records in the slot are never changed in place: a refresh works on a copy
// and replaces the slot whole, so overlapping runs never see half a record.
logic::Awaitable<bool> RunGetGroup(Task_cl& task, const TaskParam_st& param) {
  const GroupPtr stored = task.FindGroupInfo();
  GroupPtr group;
  if (!stored) {
    // The name is built from the team; for example, team 3 gives "Test3".
    const std::string name = "Test" + std::to_string(task.TeamID);
    const std::vector<std::int64_t> owner{param.UserIndex};
    group = co_await Func_CreateGroup(task, name, owner);
  } else {
    auto refreshed = std::make_shared<GroupInfo_st>(*stored);
    // The refreshed copy replaces the slot only if the read succeeded. A failed read leaves group
    // null, so the run returns false and the slot is untouched.
    if (co_await Func_GetGroupInfo(task, *refreshed, stored->GroupAddr)) group = std::move(refreshed);
  }
  if (!group) co_return false;
  task.SetGroupInfo(std::move(group));
  co_return true;
}

logic::Awaitable<bool> RunReadGroupVersion(Task_cl& task, const TaskParam_st&) {
  const GroupPtr group = task.GetGroupInfo();
  if (!group) co_return false;
  const data::QueryGroupVersion query{group->GroupAddr};
  const auto versions = co_await PostOr(task, wire::kReadGroupVersion, query, "读取群版本失败");
  if (!versions) co_return false;
  task.Log(LOG_INFO, "读取群版本 - " + json::encode(*versions));
  co_return true;
}

// The new status and version reach the slot with the next "获取群".
logic::Awaitable<bool> RunModifyGroup(Task_cl& task, const TaskParam_st& param) {
  const GroupPtr group = task.GetGroupInfo();
  if (!group) co_return false;
  data::RequestModifyGroup request;
  request.Addr = group->GroupAddr;
  request.Name = NonEmpty(param.Name);
  request.Content = NonEmpty(param.Content);
  // "最大" 0 leaves the member limit out of the request.
  request.MaxUserCnt = NonZero(param.Max);
  // Status 0 is a value the server takes; only a negative one leaves it alone.
  if (param.State >= 0) request.Status = param.State;
  if (!co_await PostOr(task, wire::kModifyGroup, request, "修改群失败")) co_return false;
  task.Log(LOG_INFO, "修改群" + Brackets(group->GroupAddr));
  co_return true;
}

logic::Awaitable<bool> RunAddGroupMember(Task_cl& task, const TaskParam_st& param) {
  const GroupPtr group = task.GetGroupInfo();
  if (!group) co_return false;
  const auto users = usersOf(task, param.UserArray);
  if (!users) co_return false;
  // Any non-empty "移除" sets RemoveJoin; its content is not otherwise used.
  data::GroupUsers request{.GroupAddr = group->GroupAddr, .RemoveJoin = !param.Remove.empty()};
  for (const UserPtr& user : *users)
    request.Users.push_back(memberOf(group->GroupAddr, *user, wire::GROUP_ROLE_NORMAL));
  if (!co_await PostOr(task, wire::kAddGroupUser, request, "增加群成员失败")) co_return false;
  task.Log(LOG_INFO, "增加群成员" + Brackets(group->GroupAddr));
  co_return true;
}

logic::Awaitable<bool> RunReadGroupMember(Task_cl& task, const TaskParam_st& param) {
  const GroupPtr group = task.GetGroupInfo();
  if (!group) co_return false;
  // Uses the same operation as "查询群成员" below. This one lists from "版本" on, while that one filters
  // by a user address.
  const data::QueryGroupUser query{.GroupAddr = group->GroupAddr, .Version = param.Version};
  const auto members = co_await PostOr(task, wire::kReadGroupUser, query, "读取群成员失败");
  if (!members) co_return false;
  for (const auto& member : *members)
    task.Log(LOG_INFO, "读取群成员" + Brackets(group->GroupAddr) + json::encode(member));
  co_return true;
}

logic::Awaitable<bool> RunQueryGroupMember(Task_cl& task, const TaskParam_st& param) {
  const auto sides = GetUserAndGroup(task, param);
  if (!sides) co_return false;
  const auto& [user, group] = *sides;
  const data::QueryGroupUser query{.GroupAddr = group->GroupAddr, .UserAddr = user->UserAddr};
  const auto members = co_await PostOr(task, wire::kReadGroupUser, query, "查询群成员失败");
  if (!members) co_return false;
  task.Log(LOG_INFO, "查询群成员" + json::encode(*members));
  co_return true;
}

logic::Awaitable<bool> RunRemoveGroupMember(Task_cl& task, const TaskParam_st& param) {
  const GroupPtr group = task.GetGroupInfo();
  if (!group) co_return false;
  const auto users = usersOf(task, param.UserArray);
  if (!users) co_return false;
  data::RequestRemoveGroupUser request{.GroupAddr = group->GroupAddr};
  // Only addresses are sent for removal, in the order of "UserArray".
  for (const UserPtr& user : *users) request.UserAddrs.push_back(user->UserAddr);
  if (!co_await PostOr(task, wire::kRemoveGroupUser, request, "删除群成员失败")) co_return false;
  task.Log(LOG_INFO, "删除群成员" + Brackets(group->GroupAddr));
  co_return true;
}

logic::Awaitable<bool> RunModifyGroupMember(Task_cl& task, const TaskParam_st& param) {
  const auto sides = GetUserAndGroup(task, param);
  if (!sides) co_return false;
  const auto& [user, group] = *sides;
  // The nickname comes from "名称" and the remark from "内容". Each is sent only when non-empty.
  const data::RequestModifyGroupUser request{.GroupAddr = group->GroupAddr,
                                             .UserAddr = user->UserAddr,
                                             .Nickname = NonEmpty(param.Name),
                                             .Content = NonEmpty(param.Content)};
  if (!co_await PostOr(task, wire::kModifyGroupUser, request, "修改群成员失败")) co_return false;
  task.Log(LOG_INFO, "修改群成员" + Brackets(group->GroupAddr, user->UserAddr));
  co_return true;
}

logic::Awaitable<bool> RunQueryGroupJoinRequest(Task_cl& task, const TaskParam_st& param) {
  const auto sides = GetUserAndGroup(task, param);
  if (!sides) co_return false;
  const auto& [user, group] = *sides;
  const data::QueryGroupJoinRequest query{group->GroupAddr, user->UserAddr};
  const auto request = co_await PostOr(task, wire::kReadGroupJoinRequest, query, "查询入群申请失败");
  if (!request) co_return false;
  task.Log(LOG_INFO, "查询入群申请" + Brackets(param.UserIndex) + json::encode(*request));
  co_return true;
}

logic::Awaitable<bool> RunReadGroupJoinRequest(Task_cl& task, const TaskParam_st& param) {
  // The user is looked up only so that a missing one ends the run; the query itself names just the
  // group.
  const auto sides = GetUserAndGroup(task, param);
  if (!sides) co_return false;
  const data::QueryGroupJoinRequests query{.GroupAddr = sides->second->GroupAddr, .Version = param.Version, .Count = 0};
  const auto requests = co_await PostOr(task, wire::kReadGroupJoinRequests, query, "读取入群申请失败");
  if (!requests) co_return false;
  for (const auto& request : *requests)
    task.Log(LOG_INFO, "读取入群申请" + Brackets(param.UserIndex) + json::encode(request));
  co_return true;
}

logic::Awaitable<bool> RunWriteGroupJoinRequest(Task_cl& task, const TaskParam_st& param) {
  const auto sides = GetUserAndGroup(task, param);
  if (!sides) co_return false;
  const auto& [user, group] = *sides;
  // The request comes from the user at "用户索引". Content and state are omitted when empty or zero.
  const data::GroupJoinRequest request{.GroupAddr = group->GroupAddr,
                                       .FromAddr = user->UserAddr,
                                       .Content = NonEmpty(param.Content),
                                       .State = NonZero(param.State)};
  if (!co_await PostOr(task, wire::kWriteGroupJoinRequest, request, "写入入群申请失败")) co_return false;
  task.Log(LOG_INFO, "写入入群申请" + Brackets(group->GroupAddr, param.UserIndex));
  co_return true;
}

}  // namespace

void RegisterGroupTasks(Test_cl& test) {
  // "读取群版本" has no keys of its own. Every entry except "创建群" and "获取群" needs a group already in
  // the team's slot; otherwise its run returns false.
  RegisterAll(
      test, "groups",
      {
          {"创建群",
           "creates the team's group with the user as its owner and the users as members",
           {Actor("the creator and owner (index in the team)"), Users("the other members (indexes in the team)"),
            Need("名称", "the group's name", HasName, "创建群的名称为空")},
           RunCreateGroup},
          {"获取群",
           "refreshes the team's group from the server, or creates it with the user as owner when the team has "
           "none",
           {Actor("the owner, when the group is created")},
           RunGetGroup},
          {"读取群版本", "reads the version record of the team's group", {}, RunReadGroupVersion},
          {"修改群",
           "changes the team's group",
           {Key("名称", "the new name; empty: unchanged"), Key("内容", "the new description; empty: unchanged"),
            Key("最大", "the new member limit; 0: unchanged"),
            Key("状态", "the new status (0 usable, 1 dissolved); negative: unchanged")},
           RunModifyGroup},
          {"增加群成员",
           "adds the users to the team's group",
           {Users("the new members (indexes in the team)"), Key("移除", "non-empty: also removes their join requests")},
           RunAddGroupMember},
          {"读取群成员",
           "reads the members of the team's group",
           {Key("版本", "from this version on")},
           RunReadGroupMember},
          {"查询群成员", "reads the user's membership of the team's group", {Actor()}, RunQueryGroupMember},
          {"删除群成员",
           "removes the users from the team's group",
           {Users("the members to remove")},
           RunRemoveGroupMember},
          {"修改群成员",
           "changes the user's membership of the team's group",
           {Actor(), Key("名称", "the nickname in the group; empty: unchanged"),
            Key("内容", "the member's remark; empty: unchanged")},
           RunModifyGroupMember},
          {"查询入群申请", "reads the user's request to join the team's group", {Actor()}, RunQueryGroupJoinRequest},
          {"读取入群申请",
           "reads the requests to join the team's group",
           {Actor("a user of the team, read before the requests"), Key("版本", "from this version on")},
           RunReadGroupJoinRequest},
          {"写入入群申请",
           "the user asks to join the team's group",
           {Actor(), Key("内容", "the request's text"), Key("状态", "the request's state")},
           RunWriteGroupJoinRequest},
      });
}

}  // namespace im::tasks
