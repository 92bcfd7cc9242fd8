/*
 * Declares the request records of the user operations, each followed by a jsonFields table that
 * binds JSON keys to its members; the keys here are snake case, while the matching reply rows in
 * models.h are keyed by their member names.
 */
#pragma once
// Request records of the user operations.
#include <cstdint>
#include <string>
#include <tuple>

#include "wire/types.h"

namespace data {

// The record of "Ping": no fields, written as {}.
struct Empty {};
constexpr auto jsonFields(std::type_identity<Empty>) { return std::tuple{}; }

// "WriteUser": only the fields that are set change on the server.
struct User {
  std::string Addr{};
  OptText Nickname{};
  OptInt AvatarId{};
  OptText AvatarUrl{};
  OptText Content{};
  OptText Domain{};
  OptInt VipLevel{};
  OptInt Config{};
  OptText EdPuk{};
  OptText CurPuk{};
  OptInt ContactResMsgConf{};
  // Time is a plain integer, not an optional, yet its table entry uses omitEmpty like the optional
  // ones.
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<User>) {
  using json::field, json::omitEmpty;
  // Only addr is a plain field, so it goes out even when empty; every other entry, Time included,
  // is under omitEmpty, so an unset optional is left out of the body.
  return std::tuple{field("addr", &User::Addr),
                    omitEmpty("nickname", &User::Nickname),
                    omitEmpty("avatar_id", &User::AvatarId),
                    omitEmpty("avatar_url", &User::AvatarUrl),
                    omitEmpty("content", &User::Content),
                    omitEmpty("domain", &User::Domain),
                    omitEmpty("vip_level", &User::VipLevel),
                    omitEmpty("config", &User::Config),
                    omitEmpty("ed_puk", &User::EdPuk),
                    omitEmpty("cur_puk", &User::CurPuk),
                    omitEmpty("contact_res_msg_conf", &User::ContactResMsgConf),
                    omitEmpty("time", &User::Time)};
}

// "ReadUser".
struct QueryUser {
  std::string Addr{};
};
constexpr auto jsonFields(std::type_identity<QueryUser>) { return std::tuple{json::field("addr", &QueryUser::Addr)}; }

// "ReadUserVersion".
struct QueryUserVersion {
  std::string UserAddr{};
};
constexpr auto jsonFields(std::type_identity<QueryUserVersion>) {
  return std::tuple{json::field("user_addr", &QueryUserVersion::UserAddr)};
}

}  // namespace data
