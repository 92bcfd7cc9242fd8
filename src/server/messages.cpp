// One-to-one and group messages, their operations and versions.
#include "server/areas.h"
#include "server/built_sql.h"

namespace server {

void AddMessageArea(Registry&) {}

}  // namespace server
