#pragma once
// The areas of the endpoint, one file each, and what they share. An area
// registers its operations in Add...Area; Endpoint calls every one.
#include <cstdint>
#include <string_view>

#include "server/database.h"
#include "server/registry.h"

namespace server {

void AddUserArea(Registry& registry);
void AddContactArea(Registry& registry);
void AddDeviceArea(Registry& registry);
void AddGroupArea(Registry& registry);
void AddMessageArea(Registry& registry);
void AddFavoriteArea(Registry& registry);

// The lists of a user whose versions models::UserVersions carries.
enum class UserList { Contacts = 0, ContactRequests = 1, Devices = 2, Favorites = 3, FavoriteTypes = 4 };

bool UserExists(Transaction& tx, std::string_view addr);
bool GroupExists(Transaction& tx, std::string_view addr);

// A request's "count" as an SQL LIMIT: 0 asks for every row, which LIMIT -1
// gives. Refuses a negative count with 400.
std::int64_t RowLimit(std::int64_t count);

// Refuses an empty address with 400 and one that names no user with 404;
// `member` is the request's key for it.
void RequireUser(Transaction& tx, std::string_view addr, std::string_view member);

// Refuses an empty group address with 400 and one that names no group with
// 404; `member` is the request's key for it.
void RequireGroup(Transaction& tx, std::string_view addr, std::string_view member);

// RequireGroup, and refuses with 409 a group that is dissolved: it no longer
// changes.
void RequireOpenGroup(Transaction& tx, std::string_view addr, std::string_view member);

// Refuses with 403 a user who is not (or no longer) in the group.
void RequireMember(Transaction& tx, std::string_view group, std::string_view user);

// The version of a user's list: 0 before its first change.
std::int64_t UserVersion(Transaction& tx, std::string_view addr, UserList list);

// Moves the version of a user's list on after a change to it, to one more
// than before but at least `atLeast`, and answers it. The changed rows take
// this value as their version, so a client that kept the version it last
// read asks for the rows above it.
std::int64_t NextUserVersion(Transaction& tx, std::string_view addr, UserList list, std::int64_t atLeast = 0);

}  // namespace server
