// Groups: their members and roles, join requests, versions, dissolution.
#include "server/areas.h"
#include "server/built_sql.h"

namespace server {

void RequireGroup(Transaction& tx, std::string_view addr, std::string_view member) {
  Require(!addr.empty(), std::string(member) + " is required");
  if (!tx.Row<std::int64_t>("SELECT 1 FROM chat_groups WHERE addr = ?1", addr))
    throw Refused(kNotFound, "no group " + Quoted(addr));
}

void RequireMember(Transaction& tx, std::string_view group, std::string_view user) {
  if (!tx.Row<std::int64_t>("SELECT 1 FROM group_users WHERE group_addr = ?1 AND user_addr = ?2 AND in_group = 1",
                            group, user))
    throw Refused(kForbidden, Quoted(user) + " is not a member of group " + Quoted(group));
}

void AddGroupArea(Registry&) {}

}  // namespace server
