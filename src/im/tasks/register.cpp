// The registry's groups of areas, in the order the task names are registered.
#include <string_view>

#include "im/tasks/register.h"

namespace im {
namespace {

struct Area {
  std::string_view group;
  void (*enter)(Test_cl& test);
};

constexpr Area kAreas[] = {
#define IMTEST_TASK_AREA_ROW(group, area) {#group, tasks::register_##area},
    IMTEST_TASK_AREAS(IMTEST_TASK_AREA_ROW)
#undef IMTEST_TASK_AREA_ROW
};

void registerGroup(Test_cl& test, std::string_view group) {
  for (const Area& area : kAreas) {
    if (area.group == group) area.enter(test);
  }
}

}  // namespace

void RegisterTaskUser(Test_cl& test) { registerGroup(test, "User"); }
void RegisterTaskGroup(Test_cl& test) { registerGroup(test, "Group"); }
void RegisterTaskMessage(Test_cl& test) { registerGroup(test, "Message"); }
void RegisterTaskFavorite(Test_cl& test) { registerGroup(test, "Favorite"); }

}  // namespace im
