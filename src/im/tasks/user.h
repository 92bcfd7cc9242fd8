#pragma once
// The shared user operations that several task types build on.
#include <cstdint>

#include "im/test.h"

namespace im::tasks {

// Refreshes nickname, avatar and version of `user` from the server.
bool Func_GetUser(Task_cl& task, std::int64_t userIndex, UserInfo_st& user);

// Writes nickname and public keys of `user` and takes the version the
// server answers.
bool Func_ModifyUser(Task_cl& task, std::int64_t userIndex, UserInfo_st& user);

}  // namespace im::tasks
