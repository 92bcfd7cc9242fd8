// Task types of the group area.
#include "im/tasks/areas.h"

namespace im::tasks {

void register_group(Test_cl&) {}

}  // namespace im::tasks
