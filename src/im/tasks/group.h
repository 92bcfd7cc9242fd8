#pragma once
// The shared group operations, and the team's group as the task types reach it.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "im/test.h"

namespace im::tasks {

// Creates a group on the server with these users, the first as its creator
// and owner; the new record (status 0), or none when a user slot is empty
// or the post fails (both logged). An empty list creates nothing.
logic::Awaitable<GroupPtr> Func_CreateGroup(Task_cl& task, const std::string& name,
                                            const std::vector<std::int64_t>& userIndexes);

// Reads the group `addr` from the server into the status and version of
// `group`; false (logged) leaves `group` as it was.
logic::Awaitable<bool> Func_GetGroupInfo(Task_cl& task, GroupInfo_st& group, const std::string& addr);

// The entry's user ("用户索引"), then the team's group; none when either
// gives nothing (GetUserInfo or GetGroupInfo has logged why).
std::optional<std::pair<UserPtr, GroupPtr>> GetUserAndGroup(Task_cl& task, const TaskParam_st& param);

}  // namespace im::tasks
