// Ping, users and the versions of their lists.
#include "server/areas.h"
#include "server/built_sql.h"

namespace server {

// True when a row with this address exists; only whether the query returned a row matters.
bool UserExists(Transaction& tx, std::string_view addr) {
  return tx.Row<std::int64_t>("SELECT 1 FROM users WHERE addr = ?1", addr).has_value();
}

// Refuses an empty address with "<member> is required", naming the request field, before any
// lookup, then refuses an unknown address as not found.
void RequireUser(Transaction& tx, std::string_view addr, std::string_view member) {
  Require(!addr.empty(), std::string(member) + " is required");
  if (!UserExists(tx, addr)) throw Refused(kNotFound, "no user " + Quoted(addr));
}

// A count of 0 becomes -1, which SQLite's LIMIT takes as no limit: 0 reads every row, 25 reads at
// most 25, and a negative count is refused.
std::int64_t RowLimit(std::int64_t count) {
  Require(count >= 0, "count must not be negative");
  return count == 0 ? -1 : count;
}

// The CASE picks the column by the list's number, 0 to 3, and any other number reads
// favorite_type_ver; a user with no versions row yet reads 0.
std::int64_t UserVersion(Transaction& tx, std::string_view addr, UserList list) {
  return tx
      .Row<std::int64_t>(
          "SELECT CASE ?2 WHEN 0 THEN contact_ver WHEN 1 THEN contact_request_ver WHEN 2 THEN device_ver "
          "WHEN 3 THEN favorite_ver ELSE favorite_type_ver END FROM user_versions WHERE user_addr = ?1",
          addr, static_cast<int>(list))
      .value_or(0);
}

// The new version is the larger of one past the stored one and atLeast: stored 4 gives 5, or 10
// when atLeast is 10.
std::int64_t NextUserVersion(Transaction& tx, std::string_view addr, UserList list, std::int64_t atLeast) {
  const std::int64_t next = std::max(UserVersion(tx, addr, list) + 1, atLeast);
  // Makes sure the row exists so that the UPDATE below has one to change; an existing row is left
  // as it is.
  tx.Exec("INSERT INTO user_versions (user_addr, ctime, utime) VALUES (?1, ?2, ?2) ON CONFLICT (user_addr) DO NOTHING",
          addr, tx.Now());
  // Each IIF keeps its column unless its number matches the list, so only the chosen list's
  // version moves.
  tx.Exec(R"(UPDATE user_versions SET
               contact_ver = IIF(?2 = 0, ?3, contact_ver),
               contact_request_ver = IIF(?2 = 1, ?3, contact_request_ver),
               device_ver = IIF(?2 = 2, ?3, device_ver),
               favorite_ver = IIF(?2 = 3, ?3, favorite_ver),
               favorite_type_ver = IIF(?2 = 4, ?3, favorite_type_ver),
               utime = ?4
             WHERE user_addr = ?1)",
          addr, static_cast<int>(list), next, tx.Now());
  return next;
}

namespace {

// The server's clock; nothing is stored.
std::int64_t Ping(Transaction& tx, const data::Empty&) { return tx.Now(); }

models::Users ReadUser(Transaction& tx, const data::QueryUser& query) {
  Require(!query.Addr.empty(), "addr is required");
  auto user = tx.Row<models::Users>("SELECT * FROM users WHERE addr = ?1", query.Addr);
  if (!user) throw Refused(kNotFound, "no user " + Quoted(query.Addr));
  return std::move(*user);
}

constexpr Sql kUpdateUser = Built<[] {
  return "UPDATE users SET " + SetWhenGiven<data::User>() +
         "version = version + 1, utime = :now WHERE addr = :addr RETURNING version";
}>();

// Creates the user at version 1 or changes the fields it sends; answers the
// new version.
std::int64_t WriteUser(Transaction& tx, const data::User& user) {
  Require(!user.Addr.empty(), "addr is required");
  // A new user starts at version 0 so that the UPDATE's increment answers 1, and value() finds a
  // row because this insert made sure one exists.
  tx.Exec("INSERT INTO users (addr, version, ctime, utime) VALUES (?1, 0, ?2, ?2) ON CONFLICT (addr) DO NOTHING",
          user.Addr, tx.Now());
  return tx.Row<std::int64_t>(kUpdateUser, Fields(user), Param("now", tx.Now())).value();
}

// Null until one of the user's lists first changes.
std::optional<models::UserVersions> ReadUserVersion(Transaction& tx, const data::QueryUserVersion& query) {
  // An unknown user is refused, while a known one without a versions row answers null.
  RequireUser(tx, query.UserAddr, "user_addr");
  return tx.Row<models::UserVersions>("SELECT * FROM user_versions WHERE user_addr = ?1", query.UserAddr);
}

}  // namespace

void AddUserArea(Registry& registry) {
  registry.Add(wire::kPing, Ping, Access::Read);
  registry.Add(wire::kReadUser, ReadUser, Access::Read);
  registry.Add(wire::kWriteUser, WriteUser);
  registry.Add(wire::kReadUserVersion, ReadUserVersion, Access::Read);
}

}  // namespace server
