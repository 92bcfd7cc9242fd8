#pragma once
// The task areas and their registration. Each area is one file,
// tasks/<area>.cpp, that defines tasks::Register<Area>Tasks(Test_cl&) with a
// RegisterAll table of its task types; register.cpp calls them in the order
// the task names are registered. Adding an area is its file, its line here
// and in register.cpp, and its source line in CMakeLists.txt.
#include <initializer_list>
#include <string_view>
#include <vector>

#include "im/test.h"

namespace im::tasks {

void RegisterUserTasks(Test_cl& test);
void RegisterContactTasks(Test_cl& test);
void RegisterDeviceTasks(Test_cl& test);
void RegisterGroupTasks(Test_cl& test);
void RegisterMessageTasks(Test_cl& test);
void RegisterFavoriteTasks(Test_cl& test);

// A task type registered under its name: what it does, the keys it reads
// (its validation) and its run.
struct TaskEntry {
  const char* name;
  std::string_view summary;
  std::vector<TaskKey> keys;
  logic::Awaitable<bool> (*run)(Task_cl& task, const TaskParam_st& param);
};

inline void RegisterAll(Test_cl& test, std::string_view area, std::initializer_list<TaskEntry> entries) {
  for (const auto& e : entries) test.Register(e.name, {e.keys, e.run, area, e.summary});
}

}  // namespace im::tasks
