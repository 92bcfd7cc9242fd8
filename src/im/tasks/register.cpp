// The registry's areas, in the order the task names are registered.
#include "im/tasks/areas.h"

namespace im {

void RegisterTaskUser(Test_cl& test) {
  tasks::registerUserTasks(test);
  tasks::registerContactTasks(test);
  tasks::registerDeviceTasks(test);
}

// Group and message task types arrive with their areas.
void RegisterTaskGroup(Test_cl&) {}
void RegisterTaskMessage(Test_cl&) {}

void RegisterTaskFavorite(Test_cl& test) { tasks::registerFavoriteTasks(test); }

}  // namespace im
