/*
 * Declares the request records of the chat message operations: adding single and group messages,
 * reading message ranges, range operations, clears and version lookups. Message bodies are
 * json::Bytes. MsgType and IsOld are one-byte integers under field, so they are always sent. Chats
 * are named by MsgKey where present, single chats also by the two addresses, and group chats by
 * GroupAddr.
 */
#pragma once
// Request records of the chat message operations.
#include <cstdint>
#include <string>
#include <tuple>

#include "wire/types.h"

namespace data {

// "AddSingleMsg": the content travels as the Base64 text of its bytes.
struct RequestAddSingleMsg {
  std::string FromAddr{};
  std::string ToAddr{};
  std::string MsgKey{};
  // Content is json::Bytes rather than std::string, which selects the encoded form the record's
  // own comment names.
  json::Bytes Content{};
  // MsgType and IsOld are std::int8_t, so values must fit in -128 to 127; both use field, so 0 is
  // written rather than omitted.
  std::int8_t MsgType = 0;
  std::int8_t IsOld = 0;
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<RequestAddSingleMsg>) {
  using json::field, json::omitEmpty;
  using R = RequestAddSingleMsg;
  return std::tuple{field("from_addr", &R::FromAddr), field("to_addr", &R::ToAddr),   field("msg_key", &R::MsgKey),
                    field("content", &R::Content),    field("msg_type", &R::MsgType), field("is_old", &R::IsOld),
                    omitEmpty("time", &R::Time)};
}

// "AddGroupMsg".
struct RequestAddGroupMsg {
  std::string FromAddr{};
  std::string GroupAddr{};
  json::Bytes Content{};
  std::int8_t MsgType = 0;
  // AtList is a plain string under field, so an empty list of mentions still goes out as
  // "at_list": "".
  std::string AtList{};
  std::int8_t IsOld = 0;
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<RequestAddGroupMsg>) {
  using json::field, json::omitEmpty;
  using R = RequestAddGroupMsg;
  return std::tuple{field("from_addr", &R::FromAddr), field("group_addr", &R::GroupAddr), field("content", &R::Content),
                    field("msg_type", &R::MsgType),   field("at_list", &R::AtList),       field("is_old", &R::IsOld),
                    omitEmpty("time", &R::Time)};
}

// "ReadSingleMsg": messages Min to Max of the chat between two users.
struct QuerySingleMsg {
  std::string FromAddr{};
  std::string ToAddr{};
  std::string MsgKey{};
  // Min and Max are always sent, so a default record asks for the range 0 to 0.
  std::int64_t Min = 0;
  std::int64_t Max = 0;
};
constexpr auto jsonFields(std::type_identity<QuerySingleMsg>) {
  using json::field;
  using R = QuerySingleMsg;
  return std::tuple{field("from_addr", &R::FromAddr), field("to_addr", &R::ToAddr), field("msg_key", &R::MsgKey),
                    field("min", &R::Min), field("max", &R::Max)};
}

// "ReadGroupMsg".
struct QueryGroupMsg {
  std::string GroupAddr{};
  // Min and Max are always sent; a default record asks for 0 to 0 of the group.
  std::int64_t Min = 0;
  std::int64_t Max = 0;
};
constexpr auto jsonFields(std::type_identity<QueryGroupMsg>) {
  using json::field;
  return std::tuple{field("group_addr", &QueryGroupMsg::GroupAddr), field("min", &QueryGroupMsg::Min),
                    field("max", &QueryGroupMsg::Max)};
}

// "WriteSingleMsgOp" and "WriteGroupMsgOp": one operation on a range of messages.
struct MsgOp {
  std::string MsgKey{};
  // MsgMinId and MsgMaxId bound the range the operation covers; both are always sent.
  std::int64_t MsgMinId = 0;
  std::int64_t MsgMaxId = 0;
  std::int64_t OpType = 0;
  // OpTime and Time are separate keys: "op_time" is always sent, while "time" is dropped at 0.
  std::int64_t OpTime = 0;
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<MsgOp>) {
  using json::field, json::omitEmpty;
  return std::tuple{field("msg_key", &MsgOp::MsgKey),      field("msg_min_id", &MsgOp::MsgMinId),
                    field("msg_max_id", &MsgOp::MsgMaxId), field("op_type", &MsgOp::OpType),
                    field("op_time", &MsgOp::OpTime),      omitEmpty("time", &MsgOp::Time)};
}

// "ClearSingleMsg" and "ClearGroupMsg".
struct ClearMsg {
  // MsgKey is always sent; Time goes out only when nonzero.
  std::string MsgKey{};
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<ClearMsg>) {
  return std::tuple{json::field("msg_key", &ClearMsg::MsgKey), json::omitEmpty("time", &ClearMsg::Time)};
}

// "ReadNearestGroupMsgID": "time" goes out also when 0.
struct QueryNearestGroupMsgID {
  std::string GroupAddr{};
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<QueryNearestGroupMsgID>) {
  return std::tuple{json::field("group_addr", &QueryNearestGroupMsgID::GroupAddr),
                    json::field("time", &QueryNearestGroupMsgID::Time)};
}

// "ReadMessageVersion".
struct QueryMessageVersion {
  // MsgKey uses field, so it is sent even when empty.
  std::string MsgKey{};
};
constexpr auto jsonFields(std::type_identity<QueryMessageVersion>) {
  return std::tuple{json::field("msg_key", &QueryMessageVersion::MsgKey)};
}

}  // namespace data
