#pragma once
// The shared user operations that several task types build on.
#include <cstdint>
#include <optional>
#include <utility>

#include "im/test.h"

namespace im::tasks {

// Refreshes nickname, avatar and version of `user` from the server.
logic::Awaitable<bool> Func_GetUser(Task_cl& task, std::int64_t userIndex, UserInfo_st& user);

// Writes nickname and public keys of `user` and takes the version the
// server answers.
logic::Awaitable<bool> Func_ModifyUser(Task_cl& task, std::int64_t userIndex, UserInfo_st& user);

// The entry's user ("用户索引") and target ("目标用户"); none when either
// slot gives nothing (GetUserInfo has logged why).
std::optional<std::pair<UserPtr, UserPtr>> GetUserAndTarget(Task_cl& task, const TaskParam_st& param);

}  // namespace im::tasks
