// One-to-one and group messages: sending and reading them, operations on
// ranges of them, clearing a conversation, and each conversation's version.
#include <algorithm>

#include "server/areas.h"

namespace server {

// A message's object id is kept as its 12 bytes.
template <>
struct Column<mongo::ObjectId> {
  static void Bind(Statement& s, int index, const mongo::ObjectId& id) {
    s.BindBlob(index, id.bytes.data(), id.bytes.size());
  }
  static void Read(const Statement& s, int column, mongo::ObjectId& out) {
    const json::Bytes bytes = s.Blob(column);
    if (bytes.size() != out.bytes.size())
      throw std::logic_error("an object id of " + std::to_string(bytes.size()) + " bytes");
    std::copy(bytes.begin(), bytes.end(), out.bytes.begin());
  }
};

// Message times are kept in milliseconds like every other time and answered
// as date-times in UTC.
template <>
struct Column<mongo::DateTime> {
  static void Read(const Statement& s, int column, mongo::DateTime& out) {
    const std::int64_t millis = s.Int(column);
    const std::int64_t seconds = millis / 1000 - (millis % 1000 < 0 ? 1 : 0);
    out = mongo::DateTime{seconds, static_cast<std::int32_t>((millis - seconds * 1000) * 1'000'000), 0};
  }
};

namespace {

using wire::MSG_OP_TYPE_READ;
using wire::MSG_OP_TYPE_REMOVE;
using wire::MSG_OP_TYPE_REVOKE;
using wire::MSG_OP_TYPE_SEND;

// A new message's object id, laid out as MongoDB lays them out: the second
// first, so that ids sort by time, then in place of the process bytes and
// counter the table's next object number (`nextObject`), which a clear does
// not give back: an id is never given twice.
mongo::ObjectId newObjectId(Transaction& tx, Sql nextObject) {
  const auto seconds = static_cast<std::uint32_t>(tx.Now() / 1000);
  const auto number = static_cast<std::uint64_t>(tx.Row<std::int64_t>(nextObject).value());
  mongo::ObjectId id;
  for (std::size_t i = 0; i < 4; ++i) id.bytes[i] = static_cast<std::uint8_t>(seconds >> (24 - 8 * i));
  for (std::size_t i = 0; i < 8; ++i) id.bytes[4 + i] = static_cast<std::uint8_t>(number >> (56 - 8 * i));
  return id;
}

// The first number of a table of a file from before the counters is past
// its rows.
constexpr Sql kNextSingleObject =
    "INSERT INTO object_counters (name, value) VALUES ('single_msgs', "
    "(SELECT COALESCE(MAX(rowid), 0) + 1 FROM single_msgs)) "
    "ON CONFLICT (name) DO UPDATE SET value = value + 1 RETURNING value";
constexpr Sql kNextGroupObject =
    "INSERT INTO object_counters (name, value) VALUES ('group_msgs', "
    "(SELECT COALESCE(MAX(rowid), 0) + 1 FROM group_msgs)) "
    "ON CONFLICT (name) DO UPDATE SET value = value + 1 RETURNING value";

enum class Kind { Single, Group };

// What a conversation key names: a group by its address, or the chat of two
// users by their addresses joined by "_", the smaller first. Addresses are
// any text, so a key that could be read as two conversations is refused:
// they would share their numbers and versions. One query tries every cut at
// an "_" against the users' index; keys are at most 256 bytes.
Kind conversationOf(Transaction& tx, std::string_view key, std::string_view member) {
  Require(!key.empty(), std::string(member) + " is required");
  const bool group = GroupExists(tx, key);
  const std::vector<std::string> lows = tx.Rows<std::string>(
      "WITH RECURSIVE cut(at) AS (SELECT instr(?1, '_') UNION ALL "
      "SELECT at + instr(substr(?1, at + 1), '_') FROM cut WHERE instr(substr(?1, at + 1), '_') > 0) "
      "SELECT substr(?1, 1, at - 1) FROM cut WHERE at > 1 AND at < length(?1) "
      "AND EXISTS (SELECT 1 FROM users WHERE addr = substr(?1, 1, at - 1)) "
      "AND EXISTS (SELECT 1 FROM users WHERE addr = substr(?1, at + 1))",
      key);
  if (lows.size() + (group ? 1 : 0) > 1)
    throw Refused(kConflict, std::string(member) + " " + Quoted(key) + " names more than one conversation");
  if (group) return Kind::Group;
  if (lows.empty())
    throw Refused(kNotFound, std::string(member) + " " + Quoted(key) + " names neither a group nor two users");
  Require(lows.front() <= key.substr(lows.front().size() + 1),
          std::string(member) + " " + Quoted(key) + " must name the smaller address first");
  return Kind::Single;
}

void requireConversation(Transaction& tx, std::string_view key, std::string_view member, Kind kind) {
  if (conversationOf(tx, key, member) != kind)
    throw Refused(kBadRequest, std::string(member) + " " + Quoted(key) +
                                   (kind == Kind::Group ? " is a one-to-one chat, not a group"
                                                        : " is a group, not a one-to-one chat"));
}

// The key of the chat between two users, who must exist. A request that
// gives a key as well may only name their own chat.
std::string singleKey(Transaction& tx, const std::string& from, const std::string& to, const std::string& given) {
  RequireUser(tx, from, "from_addr");
  RequireUser(tx, to, "to_addr");
  const auto& [low, high] = std::minmax(from, to);
  std::string key = low + "_" + high;
  if (!given.empty() && given != key)
    throw Refused(kForbidden,
                  "msg_key " + Quoted(given) + " is not the chat of " + Quoted(from) + " and " + Quoted(to));
  return key;
}

void requireGroupChat(Transaction& tx, std::string_view group) {
  RequireGroup(tx, group, "group_addr");
  requireConversation(tx, group, "group_addr", Kind::Group);
}

// A conversation's version record; before its first message, one of zeros.
models::MessageVersions versionOf(Transaction& tx, std::string_view key) {
  auto version = tx.Row<models::MessageVersions>("SELECT * FROM message_versions WHERE msg_key = ?1", key);
  return version ? std::move(*version) : models::MessageVersions{.MsgKey = std::string(key)};
}

// The next msg_id of the conversation, counting from 1.
std::int64_t nextMsgId(Transaction& tx, std::string_view key) {
  return tx
      .Row<std::int64_t>(
          "INSERT INTO message_versions (msg_key, msg_max_id, ctime, utime) VALUES (?1, 1, ?2, ?2) "
          "ON CONFLICT (msg_key) DO UPDATE SET msg_max_id = msg_max_id + 1, utime = ?2 "
          "RETURNING msg_max_id",
          key, tx.Now())
      .value();
}

template <class Message>
void requireMessage(const Message& message) {
  Require(!message.Content.empty(), "content is required");
  RequireIn(message.MsgType,
            {wire::MESSAGE_TYPE_NULL, wire::MESSAGE_TYPE_NORMAL, wire::MESSAGE_TYPE_GROUP, wire::MESSAGE_TYPE_VOICE,
             wire::MESSAGE_TYPE_VIDEO, wire::MESSAGE_TYPE_GROUP_VOICE, wire::MESSAGE_TYPE_GROUP_VIDEO,
             wire::MESSAGE_TYPE_HANGUP, wire::MESSAGE_TYPE_GROUP_SYSTEM},
            "msg_type");
  RequireIn(message.IsOld, {wire::IS_OLD_NEW, wire::IS_OLD_OLD}, "is_old");
}

// "min" to "max" of a read; "max" 0 reads to the last message.
void requireReadRange(std::int64_t min, std::int64_t max) {
  Require(min >= 0 && max >= 0, "min and max must not be negative");
  Require(max == 0 || min <= max, "min must not be above max");
}

// An operation names messages that the conversation holds: given, and not
// cleared.
void requireHeld(Transaction& tx, std::string_view key, std::int64_t min, std::int64_t max) {
  Require(min >= 1, "msg_min_id must be at least 1");
  Require(max >= min, "msg_max_id must not be below msg_min_id");
  const auto version = versionOf(tx, key);
  if (max > version.MsgMaxId)
    throw Refused(kNotFound, "no message " + std::to_string(max) + " in " + Quoted(key) + ", whose last is " +
                                 std::to_string(version.MsgMaxId));
  if (min <= version.MsgMinId)
    throw Refused(kNotFound,
                  "the messages of " + Quoted(key) + " up to " + std::to_string(version.MsgMinId) + " were cleared");
}

// Moves the conversation's operation version on and keeps the operation
// under it; answers the new version.
std::int64_t recordOp(Transaction& tx, std::string_view key, std::int64_t min, std::int64_t max, std::int64_t type,
                      std::int64_t opTime) {
  const std::int64_t version =
      tx.Row<std::int64_t>(
            "UPDATE message_versions SET op_ver = op_ver + 1, utime = ?2 WHERE msg_key = ?1 RETURNING op_ver", key,
            tx.Now())
          .value();
  tx.Exec(
      "INSERT INTO msg_ops (msg_key, msg_min_id, msg_max_id, op_type, op_time, version, ctime, utime) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)",
      key, min, max, type, opTime, version, tx.Now());
  return version;
}

// The statements that differ between the two message tables.
struct Table {
  // Revokes or removes ?2 to ?3 of ?1: ?4 is the new state. A message only
  // moves on (normal, revoked, removed), and its content goes.
  Sql withdraw;
  // Deletes the messages of ?1 up to ?2.
  Sql clear;
};
constexpr Table kSingleTable{
    "UPDATE single_msgs SET state = ?4, content = x'', update_at = ?5 "
    "WHERE msg_key = ?1 AND msg_id BETWEEN ?2 AND ?3 AND state < ?4",
    "DELETE FROM single_msgs WHERE msg_key = ?1 AND msg_id <= ?2"};
constexpr Table kGroupTable{
    "UPDATE group_msgs SET state = ?4, content = x'', update_at = ?5 "
    "WHERE msg_key = ?1 AND msg_id BETWEEN ?2 AND ?3 AND state < ?4",
    "DELETE FROM group_msgs WHERE msg_key = ?1 AND msg_id <= ?2"};

const Table& tableOf(Kind kind) { return kind == Kind::Single ? kSingleTable : kGroupTable; }

// Applies one operation to the range and answers the conversation's new
// operation version. Delivery changes no message; reading (one-to-one only)
// sets the read time of those not read yet.
std::optional<std::int64_t> writeOp(Transaction& tx, const data::MsgOp& op, Kind kind) {
  requireConversation(tx, op.MsgKey, "msg_key", kind);
  Require(op.OpTime > 0, "op_time is required");
  requireHeld(tx, op.MsgKey, op.MsgMinId, op.MsgMaxId);
  if (op.OpType == MSG_OP_TYPE_READ) {
    tx.Exec(
        "UPDATE single_msgs SET read_time = ?4, update_at = ?4 "
        "WHERE msg_key = ?1 AND msg_id BETWEEN ?2 AND ?3 AND read_time = 0",
        op.MsgKey, op.MsgMinId, op.MsgMaxId, tx.Now());
  } else if (op.OpType == MSG_OP_TYPE_REVOKE || op.OpType == MSG_OP_TYPE_REMOVE) {
    Require(op.OpType != MSG_OP_TYPE_REVOKE || op.MsgMinId == op.MsgMaxId,
            "a revocation names one message: msg_min_id and msg_max_id must be equal");
    const std::int64_t state = op.OpType == MSG_OP_TYPE_REVOKE ? wire::MSG_STATE_REVOKE : wire::MSG_STATE_REMOVE;
    tx.Exec(tableOf(kind).withdraw, op.MsgKey, op.MsgMinId, op.MsgMaxId, state, tx.Now());
  }
  return recordOp(tx, op.MsgKey, op.MsgMinId, op.MsgMaxId, op.OpType, op.OpTime);
}

// Deletes every message the conversation holds and answers its new
// operation version; null when it holds none.
std::optional<std::int64_t> clear(Transaction& tx, const data::ClearMsg& request, Kind kind) {
  requireConversation(tx, request.MsgKey, "msg_key", kind);
  const auto version = versionOf(tx, request.MsgKey);
  if (version.MsgMinId == version.MsgMaxId) return std::nullopt;
  tx.Exec(tableOf(kind).clear, request.MsgKey, version.MsgMaxId);
  tx.Exec("UPDATE message_versions SET msg_min_id = msg_max_id WHERE msg_key = ?1", request.MsgKey);
  return recordOp(tx, request.MsgKey, version.MsgMinId + 1, version.MsgMaxId, wire::MSG_OP_TYPE_CLEAR, tx.Now());
}

// Answers the message's msg_id.
std::int64_t AddSingleMsg(Transaction& tx, const data::RequestAddSingleMsg& message) {
  const std::string key = singleKey(tx, message.FromAddr, message.ToAddr, message.MsgKey);
  requireConversation(tx, key, "msg_key", Kind::Single);
  requireMessage(message);
  const std::int64_t id = nextMsgId(tx, key);
  tx.Exec(
      "INSERT INTO single_msgs (id, msg_key, msg_id, from_addr, to_addr, content, msg_type, is_old, send_time, "
      "update_at, create_at) VALUES (:id, :key, :msg_id, :from_addr, :to_addr, :content, :msg_type, :is_old, "
      ":now, :now, :now)",
      Fields(message), Param("id", newObjectId(tx, kNextSingleObject)),
      Param("key", key), Param("msg_id", id),
      Param("now", tx.Now()));
  return id;
}

std::vector<mongo::SingleMsg> ReadSingleMsg(Transaction& tx, const data::QuerySingleMsg& query) {
  const std::string key = singleKey(tx, query.FromAddr, query.ToAddr, query.MsgKey);
  requireReadRange(query.Min, query.Max);
  return tx.Rows<mongo::SingleMsg>(
      "SELECT * FROM single_msgs WHERE msg_key = ?1 AND msg_id >= ?2 AND (?3 = 0 OR msg_id <= ?3) ORDER BY msg_id", key,
      query.Min, query.Max);
}

std::optional<std::int64_t> WriteSingleMsgOp(Transaction& tx, const data::MsgOp& op) {
  RequireIn(op.OpType, {MSG_OP_TYPE_SEND, MSG_OP_TYPE_READ, MSG_OP_TYPE_REVOKE, MSG_OP_TYPE_REMOVE}, "op_type");
  return writeOp(tx, op, Kind::Single);
}

std::optional<std::int64_t> ClearSingleMsg(Transaction& tx, const data::ClearMsg& request) {
  return clear(tx, request, Kind::Single);
}

// Only a member may write to a group, and nobody to a dissolved one.
// Answers the message's msg_id.
std::int64_t AddGroupMsg(Transaction& tx, const data::RequestAddGroupMsg& message) {
  RequireUser(tx, message.FromAddr, "from_addr");
  requireGroupChat(tx, message.GroupAddr);
  RequireOpenGroup(tx, message.GroupAddr, "group_addr");
  RequireMember(tx, message.GroupAddr, message.FromAddr);
  requireMessage(message);
  const std::int64_t id = nextMsgId(tx, message.GroupAddr);
  tx.Exec(
      "INSERT INTO group_msgs (id, msg_key, msg_id, from_addr, content, msg_type, at_list, is_old, update_at, "
      "create_at) VALUES (:id, :group_addr, :msg_id, :from_addr, :content, :msg_type, :at_list, :is_old, :now, "
      ":now)",
      Fields(message), Param("id", newObjectId(tx, kNextGroupObject)),
      Param("msg_id", id), Param("now", tx.Now()));
  return id;
}

std::vector<mongo::GroupMsg> ReadGroupMsg(Transaction& tx, const data::QueryGroupMsg& query) {
  requireGroupChat(tx, query.GroupAddr);
  requireReadRange(query.Min, query.Max);
  return tx.Rows<mongo::GroupMsg>(
      "SELECT * FROM group_msgs WHERE msg_key = ?1 AND msg_id >= ?2 AND (?3 = 0 OR msg_id <= ?3) ORDER BY msg_id",
      query.GroupAddr, query.Min, query.Max);
}

// Delivery and reading concern one reader, whom the request does not name,
// so a group takes only revocation and removal.
std::optional<std::int64_t> WriteGroupMsgOp(Transaction& tx, const data::MsgOp& op) {
  RequireIn(op.OpType, {MSG_OP_TYPE_REVOKE, MSG_OP_TYPE_REMOVE}, "op_type");
  return writeOp(tx, op, Kind::Group);
}

std::optional<std::int64_t> ClearGroupMsg(Transaction& tx, const data::ClearMsg& request) {
  return clear(tx, request, Kind::Group);
}

// The msg_id of the group message written closest to "time" (the earlier of
// two as close), 0 when the group holds none.
std::int64_t ReadNearestGroupMsgID(Transaction& tx, const data::QueryNearestGroupMsgID& query) {
  requireGroupChat(tx, query.GroupAddr);
  return tx
      .Row<std::int64_t>(
          "SELECT msg_id FROM group_msgs WHERE msg_key = ?1 ORDER BY ABS(create_at - ?2), msg_id LIMIT 1",
          query.GroupAddr, query.Time)
      .value_or(0);
}

models::MessageVersions ReadMessageVersion(Transaction& tx, const data::QueryMessageVersion& query) {
  conversationOf(tx, query.MsgKey, "msg_key");
  return versionOf(tx, query.MsgKey);
}

}  // namespace

void AddMessageArea(Registry& registry) {
  registry.Add(wire::kAddSingleMsg, AddSingleMsg);
  registry.Add(wire::kReadSingleMsg, ReadSingleMsg, Access::Read);
  registry.Add(wire::kWriteSingleMsgOp, WriteSingleMsgOp);
  registry.Add(wire::kClearSingleMsg, ClearSingleMsg);
  registry.Add(wire::kAddGroupMsg, AddGroupMsg);
  registry.Add(wire::kReadGroupMsg, ReadGroupMsg, Access::Read);
  registry.Add(wire::kWriteGroupMsgOp, WriteGroupMsgOp);
  registry.Add(wire::kClearGroupMsg, ClearGroupMsg);
  registry.Add(wire::kReadNearestGroupMsgID, ReadNearestGroupMsgID, Access::Read);
  registry.Add(wire::kReadMessageVersion, ReadMessageVersion, Access::Read);
}

}  // namespace server
