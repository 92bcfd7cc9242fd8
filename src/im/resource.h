#pragma once
// The resource store: the simulated users and groups of earlier runs, kept in
// a JSON file between runs. Slots are shared by every run of the test; each
// read and each replacement of a slot is indivisible, the last one wins.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "json/codec.h"
#include "support/failure.h"

namespace im {

struct UserInfo_st {
  std::string UserAddr;
  std::string EDPrk;
  std::string EDPuk;
  std::string CurPuk;
  std::string ChangePrk;
  std::string Mnemonic;
  std::string Nickname;
  std::int64_t AvatarId = 0;
  std::string AvatarUrl;
  std::int64_t Version = 0;
};

constexpr auto jsonFields(std::type_identity<UserInfo_st>) {
  using U = UserInfo_st;
  return std::tuple{json::field("userAddr", &U::UserAddr),    json::field("edPrk", &U::EDPrk),
                    json::field("edPuk", &U::EDPuk),          json::field("curPuk", &U::CurPuk),
                    json::field("changePrk", &U::ChangePrk),  json::field("mnemonic", &U::Mnemonic),
                    json::field("nickname", &U::Nickname),    json::field("avatar_id", &U::AvatarId),
                    json::field("avatar_url", &U::AvatarUrl), json::field("version", &U::Version)};
}

struct GroupInfo_st {
  std::string GroupAddr;
  std::int64_t Status = 0;  // 0 usable, 1 dissolved, else abnormal
  std::int64_t Version = 0;
};

constexpr auto jsonFields(std::type_identity<GroupInfo_st>) {
  return std::tuple{json::field("groupAddr", &GroupInfo_st::GroupAddr), json::field("Status", &GroupInfo_st::Status),
                    json::field("version", &GroupInfo_st::Version)};
}

using UserPtr = std::shared_ptr<const UserInfo_st>;
using GroupPtr = std::shared_ptr<const GroupInfo_st>;

struct Resource_st {
  std::vector<UserPtr> Users;
  std::vector<GroupPtr> Groups;
  std::string Server;  // the server address of the run that wrote it
};

constexpr auto jsonFields(std::type_identity<Resource_st>) {
  return std::tuple{json::field("Users", &Resource_st::Users), json::field("Groups", &Resource_st::Groups),
                    json::omitEmpty("Server", &Resource_st::Server)};
}

class ResourceStore {
 public:
  // Reads the store file; a missing or empty file gives an empty store.
  // Fails, naming the file, when it cannot be read, is not a store at all
  // (another JSON document: a scenario, say) or not a valid one.
  support::Failure Load(const std::string& path);
  // Grows the lists to at least these many slots; they never shrink.
  void Ready(std::size_t groups, std::size_t users);
  // Replaces the file as a whole through a private temporary file, so that a
  // crash never leaves half a store.
  support::Failure Save(const std::string& path) const;

  UserPtr User(std::size_t slot) const;
  void SetUser(std::size_t slot, UserPtr user);
  GroupPtr Group(std::size_t slot) const;
  void SetGroup(std::size_t slot, GroupPtr group);

  Resource_st Snapshot() const;
  // The server address the store was last written against; the next save
  // records `server`.
  std::string Server() const;
  void SetServer(std::string server);

 private:
  mutable std::mutex mutex_;
  Resource_st store_;
};

}  // namespace im
