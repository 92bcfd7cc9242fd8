#pragma once
// The chat message records of the message-reading operations, with the two
// value types they bring: the MongoDB object identifier and the RFC 3339
// date-time.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "wire/types.h"

namespace mongo {

// The 12-byte MongoDB ObjectId; all zeros when the reply has none.
struct ObjectId {
  std::array<std::uint8_t, 12> bytes{};

  // Exactly 24 hexadecimal digits, in either case.
  static std::optional<ObjectId> fromHex(std::string_view text);
  // 24 lower-case hexadecimal digits.
  std::string hex() const;
  bool isZero() const;
  friend bool operator==(const ObjectId&, const ObjectId&) = default;
};

// A moment as an RFC 3339 text gives it: the instant (Unix seconds and
// nanoseconds) and the offset the text was written in, kept so that a logged
// record shows the time as the server sent it. The zero value is
// 0001-01-01T00:00:00Z, which stands for no time.
struct DateTime {
  static constexpr std::int64_t kZeroUnixSeconds = -62135596800;

  std::int64_t unixSeconds = kZeroUnixSeconds;
  std::int32_t nanos = 0;          // 0 to 999,999,999
  std::int32_t offsetMinutes = 0;  // east of UTC

  // A full RFC 3339 date-time: YYYY-MM-DDTHH:MM:SS, an optional fraction of
  // one or more digits (nanoseconds kept, further digits dropped), then "Z"
  // or +HH:MM / -HH:MM. "T" and "Z" may be lower case. Dates must exist;
  // a leap second (:60) is refused.
  static std::optional<DateTime> parse(std::string_view text);
  // RFC 3339 in the kept offset ("Z" for none), the fraction without
  // trailing zeros and left out for whole seconds.
  std::string format() const;
  bool isZero() const { return unixSeconds == kZeroUnixSeconds && nanos == 0; }
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

}  // namespace mongo

namespace json {

// Read from 24 hexadecimal digits, {"$oid": digits} or null (left as it is);
// written as the 24 digits.
template <>
struct Codec<mongo::ObjectId> {
  static std::string name() { return "ObjectId"; }
  static bool empty(const mongo::ObjectId& v) { return v.isZero(); }
  static void write(std::string& out, const mongo::ObjectId& v);
  static void read(const Document& j, mongo::ObjectId& out, std::string_view where);
};

// Read from an RFC 3339 text or null (left as it is); written as format().
template <>
struct Codec<mongo::DateTime> {
  static std::string name() { return "date-time"; }
  static bool empty(const mongo::DateTime& v) { return v.isZero(); }
  static void write(std::string& out, const mongo::DateTime& v);
  static void read(const Document& j, mongo::DateTime& out, std::string_view where);
};

}  // namespace json

namespace mongo {

// One message of a single chat ("ReadSingleMsg"). Fields without a key of
// their own are keyed by their names.
struct SingleMsg {
  ObjectId ID{};
  std::string MsgKey{};
  std::int64_t MsgID = 0;
  std::string FromAddr{};
  std::string ToAddr{};
  json::Bytes Content{};
  std::int8_t MsgType = 0;
  std::int8_t State = 0;
  std::int64_t SendTime = 0;
  std::int64_t ReadTime = 0;
  std::int8_t IsOld = 0;
  DateTime UpdateAt{};
  DateTime CreateAt{};
};
constexpr auto jsonFields(std::type_identity<SingleMsg>) {
  using json::field;
  using R = SingleMsg;
  return std::tuple{field("id", &R::ID),
                    WIRE_OWN_KEY(R, MsgKey),
                    WIRE_OWN_KEY(R, MsgID),
                    WIRE_OWN_KEY(R, FromAddr),
                    WIRE_OWN_KEY(R, ToAddr),
                    WIRE_OWN_KEY(R, Content),
                    WIRE_OWN_KEY(R, MsgType),
                    WIRE_OWN_KEY(R, State),
                    WIRE_OWN_KEY(R, SendTime),
                    WIRE_OWN_KEY(R, ReadTime),
                    WIRE_OWN_KEY(R, IsOld),
                    field("updateAt", &R::UpdateAt),
                    field("createAt", &R::CreateAt)};
}

// One message of a group chat ("ReadGroupMsg").
struct GroupMsg {
  ObjectId ID{};
  std::string MsgKey{};
  std::int64_t MsgID = 0;
  std::string FromAddr{};
  json::Bytes Content{};
  std::int8_t MsgType = 0;
  std::int8_t State = 0;
  std::string AtList{};
  std::int8_t IsOld = 0;
  DateTime UpdateAt{};
  DateTime CreateAt{};
};
constexpr auto jsonFields(std::type_identity<GroupMsg>) {
  using json::field;
  using R = GroupMsg;
  return std::tuple{field("id", &R::ID),
                    WIRE_OWN_KEY(R, MsgKey),
                    WIRE_OWN_KEY(R, MsgID),
                    WIRE_OWN_KEY(R, FromAddr),
                    WIRE_OWN_KEY(R, Content),
                    WIRE_OWN_KEY(R, MsgType),
                    WIRE_OWN_KEY(R, State),
                    WIRE_OWN_KEY(R, AtList),
                    WIRE_OWN_KEY(R, IsOld),
                    field("updateAt", &R::UpdateAt),
                    field("createAt", &R::CreateAt)};
}

}  // namespace mongo
