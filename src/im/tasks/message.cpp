// Task types of the message area.
#include "im/tasks/areas.h"

namespace im::tasks {

void register_message(Test_cl&) {}

}  // namespace im::tasks
