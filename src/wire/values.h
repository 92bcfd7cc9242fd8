#pragma once
// The named values of the numeric wire fields. Widths follow the fields they
// go into: the message fields are 8-bit, all others 64-bit.
#include <cstdint>

namespace wire {

// Group member role: "role", Role.
inline constexpr std::int64_t GROUP_ROLE_OWNER = 0;
inline constexpr std::int64_t GROUP_ROLE_MANAGER = 1;
inline constexpr std::int64_t GROUP_ROLE_NORMAL = 2;
inline constexpr std::int64_t GROUP_ROLE_BLACK = 3;

// Group status: "status", Status.
inline constexpr std::int64_t GROUP_STATUS_NORMAL = 0;
inline constexpr std::int64_t GROUP_STATUS_DISSOLVE = 1;

// Group type: "g_type", GType.
inline constexpr std::int64_t GROUP_TYPE_PRIVATE = 0;
inline constexpr std::int64_t GROUP_TYPE_PUBLIC = 1;

// Membership: InGroup.
inline constexpr std::int64_t IN_GROUP_UNKNOWN = 0;
inline constexpr std::int64_t IN_GROUP = 1;
inline constexpr std::int64_t NOT_IN_GROUP = -1;

// Group join request state: State.
inline constexpr std::int64_t GROUP_JOIN_STATE_APPLY = 0;
inline constexpr std::int64_t GROUP_JOIN_STATE_AGREE = 1;
inline constexpr std::int64_t GROUP_JOIN_STATE_REFUSE = 2;

// Contact state: "state", State.
inline constexpr std::int64_t CONTACT_STATE_FRIEND = 0;
inline constexpr std::int64_t CONTACT_STATE_STRANGER = 1;
inline constexpr std::int64_t CONTACT_STATE_BLACKLIST = 2;

// Contact kind: "role_type", RoleType.
inline constexpr std::int64_t CONTACT_ROLE_TYPE_USER = 0;
inline constexpr std::int64_t CONTACT_ROLE_TYPE_GROUP = 1;

// Friend request state: "state", State.
inline constexpr std::int64_t CONTACT_REQUEST_STATE_APPLY = 0;
inline constexpr std::int64_t CONTACT_REQUEST_STATE_AGREE = 1;
inline constexpr std::int64_t CONTACT_REQUEST_STATE_REFUSE = 2;
inline constexpr std::int64_t CONTACT_REQUEST_STATE_REMOVE = 3;

// Message state: State of the chat messages. The spelling is the server's.
inline constexpr std::int8_t MSG_STATE_NORAML = 0;
inline constexpr std::int8_t MSG_STATE_REVOKE = 1;
inline constexpr std::int8_t MSG_STATE_REMOVE = 2;

// Message operation: "op_type".
inline constexpr std::int64_t MSG_OP_TYPE_SEND = 0;
inline constexpr std::int64_t MSG_OP_TYPE_READ = 1;
inline constexpr std::int64_t MSG_OP_TYPE_REVOKE = 2;
inline constexpr std::int64_t MSG_OP_TYPE_REMOVE = 3;
inline constexpr std::int64_t MSG_OP_TYPE_CLEAR = 4;

// Message type: "msg_type", MsgType.
inline constexpr std::int8_t MESSAGE_TYPE_NULL = 0;
inline constexpr std::int8_t MESSAGE_TYPE_NORMAL = 1;
inline constexpr std::int8_t MESSAGE_TYPE_GROUP = 3;
inline constexpr std::int8_t MESSAGE_TYPE_VOICE = 17;
inline constexpr std::int8_t MESSAGE_TYPE_VIDEO = 18;
inline constexpr std::int8_t MESSAGE_TYPE_GROUP_VOICE = 20;
inline constexpr std::int8_t MESSAGE_TYPE_GROUP_VIDEO = 21;
inline constexpr std::int8_t MESSAGE_TYPE_HANGUP = 50;
inline constexpr std::int8_t MESSAGE_TYPE_GROUP_SYSTEM = 100;

// History flag: "is_old", IsOld.
inline constexpr std::int8_t IS_OLD_NEW = 0;
inline constexpr std::int8_t IS_OLD_OLD = 1;

// Do-not-disturb: "disturb", Disturb.
inline constexpr std::int64_t DISTURB_OFF = 0;
inline constexpr std::int64_t DISTURB_ON = 1;
inline constexpr std::int64_t DISTURB_ON_AT = 2;

// History shown to new group members, in days: "conf_new_member_history".
inline constexpr std::int64_t NEW_MEMBER_HISTORY_NO = 0;
inline constexpr std::int64_t NEW_MEMBER_HISTORY_THREE_DAY = 3;
inline constexpr std::int64_t NEW_MEMBER_HISTORY_SEVEN_DAY = 7;
inline constexpr std::int64_t NEW_MEMBER_HISTORY_THIRTY_DAY = 30;

// Favorite state: "state", State. The spelling is the server's.
inline constexpr std::int64_t FAVORITE_STATE_NORAML = 0;
inline constexpr std::int64_t FAVORITE_STATE_REMOVE = 1;

}  // namespace wire
