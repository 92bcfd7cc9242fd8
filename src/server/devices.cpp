// Devices, their online state and push records, and the online device list.
#include "server/areas.h"
#include "server/built_sql.h"

namespace server {
namespace {

void requireDevice(Transaction& tx, std::string_view user, std::string_view mid) {
  RequireUser(tx, user, "user_addr");
  Require(!mid.empty(), "mid is required");
  if (!tx.Row<std::int64_t>("SELECT 1 FROM devices WHERE user_addr = ?1 AND mid = ?2", user, mid))
    throw Refused(kNotFound, "no device " + Quoted(mid) + " of user " + Quoted(user));
}

// Its push records go with it.
void removeDevice(Transaction& tx, std::string_view user, std::string_view mid) {
  if (!tx.Row<std::int64_t>("DELETE FROM devices WHERE user_addr = ?1 AND mid = ?2 RETURNING id", user, mid))
    throw Refused(kNotFound, "no device " + Quoted(mid) + " of user " + Quoted(user));
}

constexpr Sql kUpdateDevice = Built<[] {
  return "UPDATE devices SET " + SetWhenGiven<data::Device>({"remove_mid"}) +
         "version = :version, utime = :now WHERE user_addr = :user_addr AND mid = :mid";
}>();

// Adds the device or changes the fields the request sends; "remove_mid"
// names a device of the same user that this one replaces. Answers the
// user's new device version.
std::int64_t WriteDevice(Transaction& tx, const data::Device& device) {
  RequireUser(tx, device.UserAddr, "user_addr");
  Require(!device.Mid.empty(), "mid is required");
  RequireIn(device.Online, {0, 1}, "online");
  Require(device.RemoveMid != device.Mid, "remove_mid names the device being written");
  const std::int64_t version = NextUserVersion(tx, device.UserAddr, UserList::Devices);
  const auto now = Param("now", tx.Now());
  const auto versioned = Param("version", version);
  tx.Exec("INSERT INTO devices (user_addr, mid, version, ctime, utime) VALUES (:user_addr, :mid, :version, :now, :now) "
          "ON CONFLICT DO NOTHING",
          Fields(device), versioned, now);
  tx.Exec(kUpdateDevice, Fields(device), versioned, now);
  if (device.RemoveMid) removeDevice(tx, device.UserAddr, *device.RemoveMid);
  return version;
}

models::Devices ReadDevice(Transaction& tx, const data::QueryDevice& query) {
  requireDevice(tx, query.UserAddr, query.Mid);
  return tx.Row<models::Devices>("SELECT * FROM devices WHERE user_addr = ?1 AND mid = ?2", query.UserAddr, query.Mid)
      .value();
}

std::vector<models::Devices> ReadDevices(Transaction& tx, const data::QueryDevices& query) {
  RequireUser(tx, query.UserAddr, "user_addr");
  return tx.Rows<models::Devices>("SELECT * FROM devices WHERE user_addr = ?1 ORDER BY id", query.UserAddr);
}

// Answers the user's new device version.
std::int64_t RemoveDevice(Transaction& tx, const data::RequestRemoveDevice& request) {
  requireDevice(tx, request.UserAddr, request.Mid);
  removeDevice(tx, request.UserAddr, request.Mid);
  return NextUserVersion(tx, request.UserAddr, UserList::Devices);
}

// How many of the user's devices are online: the named one (0 or 1), or
// all of them when "mid" is empty.
std::int64_t ReadUserDeviceOnline(Transaction& tx, const data::QueryUserDeviceOnline& query) {
  if (query.Mid.empty()) {
    RequireUser(tx, query.UserAddr, "user_addr");
  } else {
    requireDevice(tx, query.UserAddr, query.Mid);
  }
  return tx
      .Row<std::int64_t>("SELECT COUNT(*) FROM devices WHERE user_addr = ?1 AND online <> 0 AND (?2 = '' OR mid = ?2)",
                         query.UserAddr, query.Mid)
      .value();
}

// Answers the user's new device version.
std::int64_t WriteUserDeviceOnline(Transaction& tx, const data::UserDeviceOnline& online) {
  requireDevice(tx, online.UserAddr, online.Mid);
  RequireIn(online.Online, {0, 1}, "online");
  const std::int64_t version = NextUserVersion(tx, online.UserAddr, UserList::Devices);
  tx.Exec("UPDATE devices SET online = ?3, version = ?4, utime = ?5 WHERE user_addr = ?1 AND mid = ?2",
          online.UserAddr, online.Mid, online.Online, version, tx.Now());
  return version;
}

// Null when the device has no record for the key.
std::optional<models::DevPushRec> ReadDevPushRec(Transaction& tx, const data::QueryDevPushRec& query) {
  requireDevice(tx, query.UserAddr, query.Mid);
  Require(!query.PushKey.empty(), "push_key is required");
  return tx.Row<models::DevPushRec>("SELECT * FROM dev_push_recs WHERE user_addr = ?1 AND mid = ?2 AND push_key = ?3",
                                    query.UserAddr, query.Mid, query.PushKey);
}

// Stores "max_ver" for the device and key; answers the record's id.
std::int64_t WriteDevPushRec(Transaction& tx, const data::DevPushRec& record) {
  requireDevice(tx, record.UserAddr, record.Mid);
  Require(!record.PushKey.empty(), "push_key is required");
  Require(record.MaxVer >= 0, "max_ver must not be negative");
  return tx
      .Row<std::int64_t>(
          "INSERT INTO dev_push_recs (user_addr, mid, push_key, max_ver, ctime, utime) VALUES (?1, ?2, ?3, ?4, ?5, ?5) "
          "ON CONFLICT (user_addr, mid, push_key) DO UPDATE SET max_ver = excluded.max_ver, utime = excluded.utime "
          "RETURNING id",
          record.UserAddr, record.Mid, record.PushKey, record.MaxVer, tx.Now())
      .value();
}

// The first "count" online devices of all users.
std::vector<models::OnlineDevice> ReadOnlineDevice(Transaction& tx, const data::QueryOnlineDevice& query) {
  Require(query.Count > 0, "count must be positive");
  return tx.Rows<models::OnlineDevice>("SELECT user_addr, mid FROM devices WHERE online <> 0 ORDER BY id LIMIT ?1",
                                       query.Count);
}

}  // namespace

void AddDeviceArea(Registry& registry) {
  registry.Add(wire::kWriteDevice, WriteDevice);
  registry.Add(wire::kReadDevice, ReadDevice, Access::Read);
  registry.Add(wire::kReadDevices, ReadDevices, Access::Read);
  registry.Add(wire::kRemoveDevice, RemoveDevice);
  registry.Add(wire::kReadUserDeviceOnline, ReadUserDeviceOnline, Access::Read);
  registry.Add(wire::kWriteUserDeviceOnline, WriteUserDeviceOnline);
  registry.Add(wire::kReadDevPushRec, ReadDevPushRec, Access::Read);
  registry.Add(wire::kWriteDevPushRec, WriteDevPushRec);
  registry.Add(wire::kReadOnlineDevice, ReadOnlineDevice, Access::Read);
}

}  // namespace server
