#pragma once
// The task areas and their registration. Each area is one file,
// tasks/<area>.cpp, that defines tasks::register_<area>(Test_cl&) with a
// RegisterAll table of its task types. The list below says which registry
// group enters an area and in which order; adding an area is its file, its
// line here and its source line in CMakeLists.txt.
#include <initializer_list>

#include "im/test.h"

#define IMTEST_TASK_AREAS(AREA) \
  AREA(User, user)              \
  AREA(User, contact)           \
  AREA(User, device)            \
  AREA(Group, group)            \
  AREA(Message, message)        \
  AREA(Favorite, favorite)

namespace im::tasks {

#define IMTEST_DECLARE_TASK_AREA(group, area) void register_##area(Test_cl& test);
IMTEST_TASK_AREAS(IMTEST_DECLARE_TASK_AREA)
#undef IMTEST_DECLARE_TASK_AREA

// A task type registered under its name; validation and run.
struct TaskEntry {
  const char* name;
  TaskFunc_st func;
};

inline void RegisterAll(Test_cl& test, std::initializer_list<TaskEntry> entries) {
  for (const auto& e : entries) test.Register(e.name, e.func);
}

}  // namespace im::tasks
