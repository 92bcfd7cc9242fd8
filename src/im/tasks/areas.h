#pragma once
// Registration of the task types, one function per area file.
#include "im/test.h"

namespace im::tasks {

void registerUserTasks(Test_cl& test);      // user.cpp
void registerContactTasks(Test_cl& test);   // contact.cpp
void registerDeviceTasks(Test_cl& test);    // device.cpp
void registerFavoriteTasks(Test_cl& test);  // favorite.cpp

}  // namespace im::tasks
