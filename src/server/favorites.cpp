// Favorites, their categories and paths.
//
// A user files favorites (a message of a conversation) under the path of one
// of their categories ("favorite types"); writing a favorite under a path
// that has no category yet creates it. One category may be the default,
// where a favorite written without a path goes. Removing a category deletes
// it and marks the favorites in it removed; renaming one moves its
// favorites with it. Every change moves the owner's favorite version or
// favorite type version on, and the changed rows take the new value.
#include "server/areas.h"
#include "server/built_sql.h"

namespace server {
namespace {

using wire::FAVORITE_STATE_NORAML;
using wire::FAVORITE_STATE_REMOVE;

// The next version of one of a user's lists, taken at the request's first
// change to it, so that all the rows the request changes take the same one
// and a request that changes nothing leaves the list's version alone.
class ListChange {
 public:
  ListChange(std::string user, UserList list) : user_(std::move(user)), list_(list) {}

  std::int64_t Version(Transaction& tx) {
    if (!version_) version_ = NextUserVersion(tx, user_, list_);
    return *version_;
  }

  // The list's version once the request is done.
  std::int64_t After(Transaction& tx) const { return version_ ? *version_ : UserVersion(tx, user_, list_); }

 private:
  std::string user_;
  UserList list_;
  std::optional<std::int64_t> version_;
};

// What one request may change of a user's favorites and categories.
struct Changes {
  explicit Changes(const std::string& user)
      : favorites(user, UserList::Favorites), types(user, UserList::FavoriteTypes) {}
  ListChange favorites;
  ListChange types;
};

std::optional<models::FavoriteTypes> typeAt(Transaction& tx, std::string_view user, std::string_view path) {
  return tx.Row<models::FavoriteTypes>("SELECT * FROM favorite_types WHERE user_addr = ?1 AND path = ?2", user, path);
}

models::FavoriteTypes requireTypeAt(Transaction& tx, std::string_view user, std::string_view path) {
  auto type = typeAt(tx, user, path);
  if (!type) throw Refused(kNotFound, "no favorite type " + Quoted(path) + " of user " + Quoted(user));
  return std::move(*type);
}

models::FavoriteTypes requireTypeById(Transaction& tx, std::int64_t id) {
  Require(id != 0, "favorite_type_id is required");
  auto type = tx.Row<models::FavoriteTypes>("SELECT * FROM favorite_types WHERE id = ?1", id);
  if (!type) throw Refused(kNotFound, "no favorite type " + std::to_string(id));
  return std::move(*type);
}

// The category of the path, created when the user has none there.
models::FavoriteTypes ensureType(Transaction& tx, const std::string& user, const std::string& path, Changes& changes) {
  if (auto type = typeAt(tx, user, path)) return std::move(*type);
  tx.Exec("INSERT INTO favorite_types (user_addr, path, version, ctime, utime) VALUES (?1, ?2, ?3, ?4, ?4)", user, path,
          changes.types.Version(tx), tx.Now());
  return typeAt(tx, user, path).value();
}

// Makes the category the user's default, or not; the former default gives
// way first, since a user has one at most.
void setDefault(Transaction& tx, const models::FavoriteTypes& type, bool on, Changes& changes) {
  if ((type.IsDefault != 0) == on) return;
  const std::int64_t version = changes.types.Version(tx);
  if (on)
    tx.Exec(
        "UPDATE favorite_types SET is_default = 0, version = ?2, utime = ?3 WHERE user_addr = ?1 AND is_default <> 0",
        type.UserAddr, version, tx.Now());
  tx.Exec("UPDATE favorite_types SET is_default = ?2, version = ?3, utime = ?4 WHERE id = ?1", type.Id, on ? 1 : 0,
          version, tx.Now());
}

// Sets the path of the user's favorites at `from` (any state) to `to`.
void moveFavorites(Transaction& tx, const std::string& user, const std::string& from, const std::string& to,
                   Changes& changes) {
  if (!tx.Row<std::int64_t>("SELECT 1 FROM favorites WHERE user_addr = ?1 AND path = ?2 LIMIT 1", user, from)) return;
  tx.Exec("UPDATE favorites SET path = ?3, version = ?4, utime = ?5 WHERE user_addr = ?1 AND path = ?2", user, from, to,
          changes.favorites.Version(tx), tx.Now());
}

// Renames the category at `from` to the free path `to`; its favorites go
// with it.
void renameType(Transaction& tx, const std::string& user, const std::string& from, const std::string& to,
                Changes& changes) {
  Require(!to.empty(), "new_path is required");
  Require(from != to, "new_path is the path itself");
  const auto type = requireTypeAt(tx, user, from);
  if (typeAt(tx, user, to))
    throw Refused(kConflict, "user " + Quoted(user) + " has a favorite type " + Quoted(to) + " already");
  tx.Exec("UPDATE favorite_types SET path = ?2, version = ?3, utime = ?4 WHERE id = ?1", type.Id, to,
          changes.types.Version(tx), tx.Now());
  moveFavorites(tx, user, from, to, changes);
}

// Deletes the category and marks the favorites in it removed; answers the
// owner's new favorite type version.
std::int64_t removeType(Transaction& tx, const models::FavoriteTypes& type) {
  Changes changes(type.UserAddr);
  tx.Exec("DELETE FROM favorite_types WHERE id = ?1", type.Id);
  if (tx.Row<std::int64_t>("SELECT 1 FROM favorites WHERE user_addr = ?1 AND path = ?2 AND state = ?3 LIMIT 1",
                           type.UserAddr, type.Path, FAVORITE_STATE_NORAML))
    tx.Exec(
        "UPDATE favorites SET state = ?3, version = ?4, utime = ?5 WHERE user_addr = ?1 AND path = ?2 AND state = ?6",
        type.UserAddr, type.Path, FAVORITE_STATE_REMOVE, changes.favorites.Version(tx), tx.Now(),
        FAVORITE_STATE_NORAML);
  return changes.types.Version(tx);
}

// The category a WriteFavorite carries: created when missing, renamed to
// new_path with its favorites, its default flag and state set when given.
void writeType(Transaction& tx, const std::string& user, const data::FavoriteType& write, Changes& changes) {
  if (!write.UserAddr.empty() && write.UserAddr != user)
    throw Refused(kForbidden, "favorite_type of user " + Quoted(write.UserAddr) + " written by " + Quoted(user));
  Require(!write.Path.empty(), "favorite_type.path is required");
  RequireIn(write.IsDefault, {0, 1}, "favorite_type.is_default");
  ensureType(tx, user, write.Path, changes);
  if (write.NewPath) renameType(tx, user, write.Path, *write.NewPath, changes);
  const auto type = typeAt(tx, user, write.NewPath.value_or(write.Path)).value();
  if (write.IsDefault) setDefault(tx, type, *write.IsDefault != 0, changes);
  if (write.State && *write.State != type.State)
    tx.Exec("UPDATE favorite_types SET state = ?2, version = ?3, utime = ?4 WHERE id = ?1", type.Id, *write.State,
            changes.types.Version(tx), tx.Now());
}

void requireFavorite(const data::Favorite& favorite) {
  Require(!favorite.ContactAddr.empty(), "contact_addr is required");
  Require(favorite.MsgId > 0, "msg_id must be positive");
  Require(!favorite.Path || !favorite.Path->empty(), "path must not be empty");
  RequireIn(favorite.State, {FAVORITE_STATE_NORAML, FAVORITE_STATE_REMOVE}, "state");
}

constexpr Sql kUpdateFavorite = Built<[] {
  return "UPDATE favorites SET " + SetWhenGiven<data::Favorite>() +
         "version = :version, utime = :now WHERE user_addr = :user_addr AND contact_addr = :contact_addr AND "
         "msg_id = :msg_id";
}>();

// Adds the favorite or changes the fields it sends. Without a path a new
// favorite goes to the default category and a stored one stays where it
// is; without a state it is (again) in state normal.
void writeFavorite(Transaction& tx, const std::string& user, const data::Favorite& write, Changes& changes) {
  data::Favorite favorite = write;
  favorite.State = write.State.value_or(FAVORITE_STATE_NORAML);
  if (!favorite.Path)
    favorite.Path = tx.Row<std::string>(
        "SELECT path FROM favorites WHERE user_addr = ?1 AND contact_addr = ?2 AND "
        "msg_id = ?3",
        user, write.ContactAddr, write.MsgId);
  if (!favorite.Path) {
    favorite.Path =
        tx.Row<std::string>("SELECT path FROM favorite_types WHERE user_addr = ?1 AND is_default <> 0", user);
    Require(favorite.Path.has_value(), "path is required: user " + Quoted(user) +
                                           " has no default favorite type for message " + std::to_string(write.MsgId) +
                                           " of " + Quoted(write.ContactAddr));
  }
  ensureType(tx, user, *favorite.Path, changes);
  const auto owner = Param("user_addr", user);
  const auto versioned = Param("version", changes.favorites.Version(tx));
  const auto now = Param("now", tx.Now());
  tx.Exec(
      "INSERT INTO favorites (user_addr, path, contact_addr, msg_id, version, ctime, utime) "
      "VALUES (:user_addr, :path, :contact_addr, :msg_id, :version, :now, :now) ON CONFLICT DO NOTHING",
      Fields(favorite), owner, versioned, now);
  tx.Exec(kUpdateFavorite, Fields(favorite), owner, versioned, now);
}

// Writes the category the request carries, then each favorite in order;
// answers the user's favorite version.
std::int64_t WriteFavorite(Transaction& tx, const data::Favorites& write) {
  RequireUser(tx, write.UserAddr, "user_addr");
  Require(!write.Favorite.empty() || write.FavoriteType, "favorites is required");
  for (const auto& favorite : write.Favorite) requireFavorite(favorite);
  Changes changes(write.UserAddr);
  if (write.FavoriteType) writeType(tx, write.UserAddr, *write.FavoriteType, changes);
  for (const auto& favorite : write.Favorite) writeFavorite(tx, write.UserAddr, favorite, changes);
  return changes.favorites.After(tx);
}

// One favorite, whatever its state.
models::Favorites ReadFavorite(Transaction& tx, const data::QueryFavorite& query) {
  RequireUser(tx, query.UserAddr, "user_addr");
  Require(!query.ContactAddr.empty(), "contact_addr is required");
  auto favorite =
      tx.Row<models::Favorites>("SELECT * FROM favorites WHERE user_addr = ?1 AND contact_addr = ?2 AND msg_id = ?3",
                                query.UserAddr, query.ContactAddr, query.MsgId);
  if (!favorite)
    throw Refused(kNotFound, "user " + Quoted(query.UserAddr) + " has no favorite of message " +
                                 std::to_string(query.MsgId) + " of " + Quoted(query.ContactAddr));
  return std::move(*favorite);
}

// The LIMIT of a page; refuses a negative offset or count.
std::int64_t pageLimit(std::int64_t offset, std::int64_t count) {
  Require(offset >= 0, "offset must not be negative");
  return RowLimit(count);
}

// The favorites not removed of one category, or of all with an empty path,
// in order of addition: "count" of them (0: all) after the first "offset".
std::vector<models::Favorites> ReadFavorites(Transaction& tx, const data::QueryFavorites& query) {
  RequireUser(tx, query.UserAddr, "user_addr");
  const std::int64_t limit = pageLimit(query.Offset, query.Count);
  if (!query.Path.empty()) requireTypeAt(tx, query.UserAddr, query.Path);
  return tx.Rows<models::Favorites>(
      "SELECT * FROM favorites WHERE user_addr = ?1 AND (?2 = '' OR path = ?2) AND state = ?3 ORDER BY id "
      "LIMIT ?4 OFFSET ?5",
      query.UserAddr, query.Path, FAVORITE_STATE_NORAML, limit, query.Offset);
}

models::FavoriteTypes ReadFavoriteType(Transaction& tx, const data::QueryFavoriteType& query) {
  RequireUser(tx, query.UserAddr, "user_addr");
  Require(!query.Path.empty(), "path is required");
  return requireTypeAt(tx, query.UserAddr, query.Path);
}

// The user's categories in order of addition, paged as ReadFavorites. A
// client names its default category with "default_type_path": a user
// without one gets that one (created when missing) as the default first.
std::vector<models::FavoriteTypes> ReadFavoriteTypes(Transaction& tx, const data::QueryFavoriteTypes& query) {
  RequireUser(tx, query.UserAddr, "user_addr");
  const std::int64_t limit = pageLimit(query.Offset, query.Count);
  if (!query.DefaultTypePath.empty() &&
      !tx.Row<std::int64_t>("SELECT 1 FROM favorite_types WHERE user_addr = ?1 AND is_default <> 0", query.UserAddr)) {
    Changes changes(query.UserAddr);
    setDefault(tx, ensureType(tx, query.UserAddr, query.DefaultTypePath, changes), true, changes);
  }
  return tx.Rows<models::FavoriteTypes>(
      "SELECT * FROM favorite_types WHERE user_addr = ?1 ORDER BY id LIMIT ?2 OFFSET ?3", query.UserAddr,
      limit, query.Offset);
}

// Adds the category, or finds the one at the path; "is_default" 1 makes it
// the default. Answers its id.
std::int64_t AddFavoriteType(Transaction& tx, const data::RequestAddFavoriteType& add) {
  RequireUser(tx, add.UserAddr, "user_addr");
  Require(!add.Path.empty(), "path is required");
  RequireIn(add.IsDefault, {0, 1}, "is_default");
  Changes changes(add.UserAddr);
  const auto type = ensureType(tx, add.UserAddr, add.Path, changes);
  if (add.IsDefault != 0) setDefault(tx, type, true, changes);
  return type.Id;
}

std::int64_t RemoveFavoriteType(Transaction& tx, const data::RequestRemoveFavoriteType& remove) {
  RequireUser(tx, remove.UserAddr, "user_addr");
  Require(!remove.Path.empty(), "path is required");
  return removeType(tx, requireTypeAt(tx, remove.UserAddr, remove.Path));
}

// The request names no user, so the owner cannot be checked.
std::int64_t RemoveFavoriteTypeById(Transaction& tx, const data::RequestRemoveFavoriteTypeById& remove) {
  return removeType(tx, requireTypeById(tx, remove.FavoriteTypeId));
}

// Answers the user's new favorite type version.
std::int64_t ModifyFavoritePath(Transaction& tx, const data::RequestModifyFavoritePath& modify) {
  RequireUser(tx, modify.UserAddr, "user_addr");
  Require(!modify.OldPath.empty(), "old_path is required");
  Changes changes(modify.UserAddr);
  renameType(tx, modify.UserAddr, modify.OldPath, modify.NewPath, changes);
  return changes.types.After(tx);
}

// Moves favorites, whatever their state, into the category; they must be
// its owner's. Answers the owner's favorite version.
std::int64_t ModifyFavoriteType(Transaction& tx, const data::RequestModifyFavoriteType& modify) {
  const auto type = requireTypeById(tx, modify.FavoriteTypeId);
  Require(!modify.FavoriteIds.empty(), "favoriteIds is required");
  for (const std::int64_t id : modify.FavoriteIds) {
    const auto owner = tx.Row<std::string>("SELECT user_addr FROM favorites WHERE id = ?1", id);
    if (!owner) throw Refused(kNotFound, "no favorite " + std::to_string(id));
    if (*owner != type.UserAddr)
      throw Refused(kForbidden, "favorite " + std::to_string(id) + " is not of user " + Quoted(type.UserAddr) +
                                    ", whose favorite type " + std::to_string(type.Id) + " is");
  }
  Changes changes(type.UserAddr);
  for (const std::int64_t id : modify.FavoriteIds)
    if (tx.Row<std::int64_t>("SELECT 1 FROM favorites WHERE id = ?1 AND path <> ?2", id, type.Path))
      tx.Exec("UPDATE favorites SET path = ?2, version = ?3, utime = ?4 WHERE id = ?1", id, type.Path,
              changes.favorites.Version(tx), tx.Now());
  return changes.favorites.After(tx);
}

}  // namespace

void AddFavoriteArea(Registry& registry) {
  registry.Add(wire::kWriteFavorite, WriteFavorite);
  registry.Add(wire::kReadFavorite, ReadFavorite, Access::Read);
  registry.Add(wire::kReadFavorites, ReadFavorites, Access::Read);
  registry.Add(wire::kReadFavoriteType, ReadFavoriteType, Access::Read);
  registry.Add(wire::kReadFavoriteTypes, ReadFavoriteTypes);
  registry.Add(wire::kAddFavoriteType, AddFavoriteType);
  registry.Add(wire::kRemoveFavoriteType, RemoveFavoriteType);
  registry.Add(wire::kRemoveFavoriteTypeById, RemoveFavoriteTypeById);
  registry.Add(wire::kModifyFavoritePath, ModifyFavoritePath);
  registry.Add(wire::kModifyFavoriteType, ModifyFavoriteType);
}

}  // namespace server
