/*
 * Declares the request records for favorites and favorite folders. Most records name a folder by
 * UserAddr plus a Path string; removal and moves can name it by a numeric id instead. Favorites
 * bundles an optional folder and a list of Favorite entries, and each nested type has its own
 * jsonFields overload. Paging queries always send Offset and Count, even at 0.
 */
#pragma once
// Request records of the favorites operations.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "wire/types.h"

namespace data {

// One favorite of a "WriteFavorite".
struct Favorite {
  // ContactAddr and MsgId are always sent and together name the favorited message; the remaining
  // members go out only when set.
  std::string ContactAddr{};
  std::int64_t MsgId = 0;
  OptText Path{};
  OptText Content{};
  OptText ContactNickname{};
  OptInt State{};
};
constexpr auto jsonFields(std::type_identity<Favorite>) {
  using json::field, json::omitEmpty;
  return std::tuple{field("contact_addr", &Favorite::ContactAddr),
                    field("msg_id", &Favorite::MsgId),
                    omitEmpty("path", &Favorite::Path),
                    omitEmpty("content", &Favorite::Content),
                    omitEmpty("contact_nickname", &Favorite::ContactNickname),
                    omitEmpty("state", &Favorite::State)};
}

// A favorite folder, as a "WriteFavorite" may carry it.
struct FavoriteType {
  // UserAddr and Path are required keys; NewPath, IsDefault and State are sent only when set.
  std::string UserAddr{};
  std::string Path{};
  OptText NewPath{};
  OptInt IsDefault{};
  OptInt State{};
};
constexpr auto jsonFields(std::type_identity<FavoriteType>) {
  using json::field, json::omitEmpty;
  return std::tuple{field("user_addr", &FavoriteType::UserAddr), field("path", &FavoriteType::Path),
                    omitEmpty("new_path", &FavoriteType::NewPath), omitEmpty("is_default", &FavoriteType::IsDefault),
                    omitEmpty("state", &FavoriteType::State)};
}

// "WriteFavorite".
struct Favorites {
  std::string UserAddr{};
  // The member names FavoriteType and Favorite match type names, so the types are written as
  // data::FavoriteType and data::Favorite; without that qualification, the member name would
  // change what the name means inside the class, and the class would be ill-formed. Under
  // omitEmpty, an empty optional drops "favorite_type" entirely.
  std::optional<data::FavoriteType> FavoriteType{};
  // The singular member is written under the plural key "favorites" and uses field, so an empty
  // list is still sent under that key.
  std::vector<data::Favorite> Favorite{};
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<Favorites>) {
  using json::field, json::omitEmpty;
  return std::tuple{field("user_addr", &Favorites::UserAddr), omitEmpty("favorite_type", &Favorites::FavoriteType),
                    field("favorites", &Favorites::Favorite), omitEmpty("time", &Favorites::Time)};
}

// "ReadFavorite".
struct QueryFavorite {
  // All three keys are always sent; UserAddr, ContactAddr and MsgId together name one favorite.
  std::string UserAddr{};
  std::string ContactAddr{};
  std::int64_t MsgId = 0;
};
constexpr auto jsonFields(std::type_identity<QueryFavorite>) {
  using json::field;
  return std::tuple{field("user_addr", &QueryFavorite::UserAddr), field("contact_addr", &QueryFavorite::ContactAddr),
                    field("msg_id", &QueryFavorite::MsgId)};
}

// "ReadFavorites": one page of a folder.
struct QueryFavorites {
  std::string UserAddr{};
  std::string Path{};
  // Offset and Count use field, so a default record asks with offset 0 and count 0 instead of
  // leaving them to the server.
  std::int64_t Offset = 0;
  std::int64_t Count = 0;
};
constexpr auto jsonFields(std::type_identity<QueryFavorites>) {
  using json::field;
  return std::tuple{field("user_addr", &QueryFavorites::UserAddr), field("path", &QueryFavorites::Path),
                    field("offset", &QueryFavorites::Offset), field("count", &QueryFavorites::Count)};
}

// "ReadFavoriteType".
struct QueryFavoriteType {
  std::string UserAddr{};
  std::string Path{};
};
constexpr auto jsonFields(std::type_identity<QueryFavoriteType>) {
  return std::tuple{json::field("user_addr", &QueryFavoriteType::UserAddr),
                    json::field("path", &QueryFavoriteType::Path)};
}

// "ReadFavoriteTypes": one page of folders.
struct QueryFavoriteTypes {
  std::string UserAddr{};
  std::int64_t Offset = 0;
  std::int64_t Count = 0;
  // DefaultTypePath uses field and goes out even when empty.
  std::string DefaultTypePath{};
};
constexpr auto jsonFields(std::type_identity<QueryFavoriteTypes>) {
  using json::field;
  return std::tuple{field("user_addr", &QueryFavoriteTypes::UserAddr), field("offset", &QueryFavoriteTypes::Offset),
                    field("count", &QueryFavoriteTypes::Count),
                    field("default_type_path", &QueryFavoriteTypes::DefaultTypePath)};
}

// "AddFavoriteType".
struct RequestAddFavoriteType {
  std::string UserAddr{};
  std::string Path{};
  // IsDefault is a plain int64 under field, so 0 is sent explicitly, unlike
  // FavoriteType::IsDefault, which is dropped while unset.
  std::int64_t IsDefault = 0;
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<RequestAddFavoriteType>) {
  using json::field, json::omitEmpty;
  using R = RequestAddFavoriteType;
  return std::tuple{field("user_addr", &R::UserAddr), field("path", &R::Path), field("is_default", &R::IsDefault),
                    omitEmpty("time", &R::Time)};
}

// "RemoveFavoriteType".
struct RequestRemoveFavoriteType {
  std::string UserAddr{};
  std::string Path{};
  // UserAddr and Path are always sent; Time is dropped at 0.
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<RequestRemoveFavoriteType>) {
  using json::field, json::omitEmpty;
  using R = RequestRemoveFavoriteType;
  return std::tuple{field("user_addr", &R::UserAddr), field("path", &R::Path), omitEmpty("time", &R::Time)};
}

// "RemoveFavoriteTypeById".
struct RequestRemoveFavoriteTypeById {
  // This removal names the folder by its numeric id rather than by UserAddr and Path; the id is
  // sent even when 0.
  std::int64_t FavoriteTypeId = 0;
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<RequestRemoveFavoriteTypeById>) {
  using R = RequestRemoveFavoriteTypeById;
  return std::tuple{json::field("favorite_type_id", &R::FavoriteTypeId), json::omitEmpty("time", &R::Time)};
}

// "ModifyFavoritePath": renames a folder.
struct RequestModifyFavoritePath {
  std::string UserAddr{};
  // OldPath and NewPath are both required keys and are sent even when empty.
  std::string OldPath{};
  std::string NewPath{};
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<RequestModifyFavoritePath>) {
  using json::field, json::omitEmpty;
  using R = RequestModifyFavoritePath;
  return std::tuple{field("user_addr", &R::UserAddr), field("old_path", &R::OldPath), field("new_path", &R::NewPath),
                    omitEmpty("time", &R::Time)};
}

// "ModifyFavoriteType": moves favorites into a folder. The server spells
// "favoriteIds" in camel case.
struct RequestModifyFavoriteType {
  std::int64_t FavoriteTypeId = 0;
  // FavoriteIds uses field, so an empty vector is still sent under its key.
  std::vector<std::int64_t> FavoriteIds{};
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<RequestModifyFavoriteType>) {
  using json::field, json::omitEmpty;
  using R = RequestModifyFavoriteType;
  return std::tuple{field("favorite_type_id", &R::FavoriteTypeId), field("favoriteIds", &R::FavoriteIds),
                    omitEmpty("time", &R::Time)};
}

}  // namespace data
