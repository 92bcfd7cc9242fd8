// Favorites, their categories and paths.
#include "server/areas.h"
#include "server/built_sql.h"

namespace server {

void AddFavoriteArea(Registry&) {}

}  // namespace server
