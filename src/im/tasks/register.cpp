// The registry's groups of areas, in the order the task names are registered.
#include "im/tasks/register.h"

namespace im {

void RegisterTaskUser(Test_cl& test) {
  tasks::RegisterUserTasks(test);
  tasks::RegisterContactTasks(test);
  tasks::RegisterDeviceTasks(test);
}
void RegisterTaskGroup(Test_cl& test) { tasks::RegisterGroupTasks(test); }
void RegisterTaskMessage(Test_cl& test) { tasks::RegisterMessageTasks(test); }
void RegisterTaskFavorite(Test_cl& test) { tasks::RegisterFavoriteTasks(test); }

}  // namespace im
