/*
 * Declares the row records that the read operations return, one struct per row shape, each
 * followed by a jsonFields table built from WIRE_OWN_KEY, so every key is the member's own
 * spelling, case and all. Every table lists its record's members once, in declaration order.
 * OnlineDevice alone uses explicit snake-case keys. Timestamps here are plain 64-bit integers,
 * unlike the DateTime fields of the message records in mongo.h. SingleMsgOp also serves GroupMsgOp
 * through an alias.
 */
#pragma once
// Reply records mirroring the server's rows. They carry no keys of their own:
// each field is read from, and logged as, the key that is its name. Id is the
// row number, CTime and UTime the row's creation and update times.
#include <cstdint>
#include <string>
#include <tuple>

#include "wire/types.h"

namespace models {

// "ReadUser".
struct Users {
  // Users repeats the fields of data::User under camel-case keys, drops Time, and adds Id,
  // Version, CTime and UTime, so a value written as "avatar_id" is read back as "AvatarId".
  std::int64_t Id = 0;
  std::string Addr{};
  std::string Nickname{};
  std::int64_t AvatarId = 0;
  std::string AvatarUrl{};
  std::string Content{};
  std::string Domain{};
  std::int64_t VipLevel = 0;
  std::int64_t Config = 0;
  std::string EdPuk{};
  std::string CurPuk{};
  std::int64_t ContactResMsgConf = 0;
  // Version has no counterpart in data::User, so the WriteUser request cannot set it.
  std::int64_t Version = 0;
  std::int64_t CTime = 0;
  std::int64_t UTime = 0;
};
// Renaming a member here renames the JSON key that WIRE_OWN_KEY derives from it, so reading a
// reply would no longer find that key.
constexpr auto jsonFields(std::type_identity<Users>) {
  using R = Users;
  return std::tuple{WIRE_OWN_KEY(R, Id),       WIRE_OWN_KEY(R, Addr),      WIRE_OWN_KEY(R, Nickname),
                    WIRE_OWN_KEY(R, AvatarId), WIRE_OWN_KEY(R, AvatarUrl), WIRE_OWN_KEY(R, Content),
                    WIRE_OWN_KEY(R, Domain),   WIRE_OWN_KEY(R, VipLevel),  WIRE_OWN_KEY(R, Config),
                    WIRE_OWN_KEY(R, EdPuk),    WIRE_OWN_KEY(R, CurPuk),    WIRE_OWN_KEY(R, ContactResMsgConf),
                    WIRE_OWN_KEY(R, Version),  WIRE_OWN_KEY(R, CTime),     WIRE_OWN_KEY(R, UTime)};
}

// "ReadUserVersion"; null when the user has none.
struct UserVersions {
  // UserAddr is keyed "UserAddr" in the reply, while the QueryUserVersion request sends the same
  // address as "user_addr".
  std::int64_t Id = 0;
  std::string UserAddr{};
  std::int64_t ContactVer = 0;
  std::int64_t ContactRequestVer = 0;
  std::int64_t DeviceVer = 0;
  std::int64_t FavoriteVer = 0;
  std::int64_t FavoriteTypeVer = 0;
  std::int64_t CTime = 0;
  std::int64_t UTime = 0;
};
// One entry per member, nine in all; only members named in the table take part in the JSON
// mapping.
constexpr auto jsonFields(std::type_identity<UserVersions>) {
  using R = UserVersions;
  return std::tuple{WIRE_OWN_KEY(R, Id),
                    WIRE_OWN_KEY(R, UserAddr),
                    WIRE_OWN_KEY(R, ContactVer),
                    WIRE_OWN_KEY(R, ContactRequestVer),
                    WIRE_OWN_KEY(R, DeviceVer),
                    WIRE_OWN_KEY(R, FavoriteVer),
                    WIRE_OWN_KEY(R, FavoriteTypeVer),
                    WIRE_OWN_KEY(R, CTime),
                    WIRE_OWN_KEY(R, UTime)};
}

// "ReadContacts".
struct Contacts {
  // At 24 members this is the widest record of the namespace, and its table keeps one entry for
  // each of them.
  std::int64_t Id = 0;
  std::string UserAddr{};
  std::string ContactAddr{};
  std::string Remark{};
  std::string Content{};
  std::int64_t RoleType = 0;
  std::int64_t Disturb = 0;
  std::int64_t State = 0;
  std::int64_t LimitMsgCnt = 0;
  std::string EdPuk{};
  std::string CurPuk{};
  std::int64_t PushMin = 0;
  std::int64_t PushMax = 0;
  std::int64_t IsTop = 0;
  // Ext and PinnedMsgList are declared as strings; the record does not split them any further.
  std::string Ext{};
  std::string PinnedMsgList{};
  std::int64_t Stranger = 0;
  std::int64_t EnableVoice = 0;
  // Nickname, AvatarId and AvatarUrl share their keys with the members of the same names in Users
  // and GroupUsers.
  std::string Nickname{};
  std::int64_t AvatarId = 0;
  std::string AvatarUrl{};
  std::int64_t Version = 0;
  std::int64_t CTime = 0;
  std::int64_t UTime = 0;
};
constexpr auto jsonFields(std::type_identity<Contacts>) {
  using R = Contacts;
  // The entries are laid out two per line but still follow the declaration order above.
  return std::tuple{WIRE_OWN_KEY(R, Id),          WIRE_OWN_KEY(R, UserAddr),
                    WIRE_OWN_KEY(R, ContactAddr), WIRE_OWN_KEY(R, Remark),
                    WIRE_OWN_KEY(R, Content),     WIRE_OWN_KEY(R, RoleType),
                    WIRE_OWN_KEY(R, Disturb),     WIRE_OWN_KEY(R, State),
                    WIRE_OWN_KEY(R, LimitMsgCnt), WIRE_OWN_KEY(R, EdPuk),
                    WIRE_OWN_KEY(R, CurPuk),      WIRE_OWN_KEY(R, PushMin),
                    WIRE_OWN_KEY(R, PushMax),     WIRE_OWN_KEY(R, IsTop),
                    WIRE_OWN_KEY(R, Ext),         WIRE_OWN_KEY(R, PinnedMsgList),
                    WIRE_OWN_KEY(R, Stranger),    WIRE_OWN_KEY(R, EnableVoice),
                    WIRE_OWN_KEY(R, Nickname),    WIRE_OWN_KEY(R, AvatarId),
                    WIRE_OWN_KEY(R, AvatarUrl),   WIRE_OWN_KEY(R, Version),
                    WIRE_OWN_KEY(R, CTime),       WIRE_OWN_KEY(R, UTime)};
}

// "ReadContactRequest", "ReadContactRequests".
struct ContactRequests {
  std::int64_t Id = 0;
  std::string FromAddr{};
  std::string ToAddr{};
  std::string Content{};
  std::int64_t State = 0;
  std::string FromNickname{};
  std::string FromRemark{};
  std::string FromAvatarUrl{};
  std::int64_t FromAvatarId = 0;
  std::string FromDomain{};
  std::string Ext{};
  // OpertAddr is spelled as it stands, and WIRE_OWN_KEY keys it by exactly that spelling.
  std::string OpertAddr{};
  std::int64_t Version = 0;
  // Like most rows here, CTime and UTime close the record; ContactRequestChats and OnlineDevice
  // are the only records that do not end this way.
  std::int64_t CTime = 0;
  std::int64_t UTime = 0;
};
constexpr auto jsonFields(std::type_identity<ContactRequests>) {
  using R = ContactRequests;
  return std::tuple{WIRE_OWN_KEY(R, Id),         WIRE_OWN_KEY(R, FromAddr),      WIRE_OWN_KEY(R, ToAddr),
                    WIRE_OWN_KEY(R, Content),    WIRE_OWN_KEY(R, State),         WIRE_OWN_KEY(R, FromNickname),
                    WIRE_OWN_KEY(R, FromRemark), WIRE_OWN_KEY(R, FromAvatarUrl), WIRE_OWN_KEY(R, FromAvatarId),
                    WIRE_OWN_KEY(R, FromDomain), WIRE_OWN_KEY(R, Ext),           WIRE_OWN_KEY(R, OpertAddr),
                    WIRE_OWN_KEY(R, Version),    WIRE_OWN_KEY(R, CTime),         WIRE_OWN_KEY(R, UTime)};
}

// "ReadContactRequestChat".
struct ContactRequestChats {
  // Unlike the other row records this one has no UTime, so its table stops at CTime.
  std::int64_t Id = 0;
  std::int64_t ContactRequestId = 0;
  std::string FromAddr{};
  std::string ToAddr{};
  std::string Content{};
  std::string Ext{};
  std::int64_t Version = 0;
  std::int64_t CTime = 0;
};
constexpr auto jsonFields(std::type_identity<ContactRequestChats>) {
  using R = ContactRequestChats;
  return std::tuple{WIRE_OWN_KEY(R, Id),       WIRE_OWN_KEY(R, ContactRequestId),
                    WIRE_OWN_KEY(R, FromAddr), WIRE_OWN_KEY(R, ToAddr),
                    WIRE_OWN_KEY(R, Content),  WIRE_OWN_KEY(R, Ext),
                    WIRE_OWN_KEY(R, Version),  WIRE_OWN_KEY(R, CTime)};
}

// "ReadBlacklist": one entry, or the whole list.
struct Blacklist {
  // The smallest row record: no Version, only Id, Addr and the two times.
  std::int64_t Id = 0;
  std::string Addr{};
  std::int64_t CTime = 0;
  std::int64_t UTime = 0;
};
constexpr auto jsonFields(std::type_identity<Blacklist>) {
  using R = Blacklist;
  return std::tuple{WIRE_OWN_KEY(R, Id), WIRE_OWN_KEY(R, Addr), WIRE_OWN_KEY(R, CTime), WIRE_OWN_KEY(R, UTime)};
}

// "ReadDevice", "ReadDevices".
struct Devices {
  std::int64_t Id = 0;
  std::string UserAddr{};
  std::string Mid{};
  std::string Content{};
  std::int64_t Online = 0;
  std::string ProxyId{};
  std::string DevName{};
  std::string AppVersion{};
  std::string AppUdid{};
  std::int64_t Platform = 0;
  std::int64_t LoginTime = 0;
  // The six Recv, Vibrate and Sound members are separate integers, each with its own key, not one
  // packed settings value.
  std::int64_t RecvNewMsg = 0;
  std::int64_t RecvVoiceMsg = 0;
  std::int64_t VibrateNewMsg = 0;
  std::int64_t SoundNewMsg = 0;
  std::int64_t VibrateVoiceMsg = 0;
  std::int64_t SoundVoiceMsg = 0;
  std::int64_t Version = 0;
  std::int64_t CTime = 0;
  std::int64_t UTime = 0;
};
constexpr auto jsonFields(std::type_identity<Devices>) {
  using R = Devices;
  return std::tuple{WIRE_OWN_KEY(R, Id),
                    WIRE_OWN_KEY(R, UserAddr),
                    WIRE_OWN_KEY(R, Mid),
                    WIRE_OWN_KEY(R, Content),
                    WIRE_OWN_KEY(R, Online),
                    WIRE_OWN_KEY(R, ProxyId),
                    WIRE_OWN_KEY(R, DevName),
                    WIRE_OWN_KEY(R, AppVersion),
                    WIRE_OWN_KEY(R, AppUdid),
                    WIRE_OWN_KEY(R, Platform),
                    WIRE_OWN_KEY(R, LoginTime),
                    WIRE_OWN_KEY(R, RecvNewMsg),
                    WIRE_OWN_KEY(R, RecvVoiceMsg),
                    WIRE_OWN_KEY(R, VibrateNewMsg),
                    WIRE_OWN_KEY(R, SoundNewMsg),
                    WIRE_OWN_KEY(R, VibrateVoiceMsg),
                    WIRE_OWN_KEY(R, SoundVoiceMsg),
                    WIRE_OWN_KEY(R, Version),
                    WIRE_OWN_KEY(R, CTime),
                    WIRE_OWN_KEY(R, UTime)};
}

// "ReadDevPushRec"; null when there is none.
struct DevPushRec {
  // Has MaxVer where most rows have Version, and shares the UserAddr and Mid pair with Devices and
  // OnlineDevice.
  std::int64_t Id = 0;
  std::string UserAddr{};
  std::string Mid{};
  std::string PushKey{};
  std::int64_t MaxVer = 0;
  std::int64_t CTime = 0;
  std::int64_t UTime = 0;
};
constexpr auto jsonFields(std::type_identity<DevPushRec>) {
  using R = DevPushRec;
  return std::tuple{WIRE_OWN_KEY(R, Id),     WIRE_OWN_KEY(R, UserAddr), WIRE_OWN_KEY(R, Mid),  WIRE_OWN_KEY(R, PushKey),
                    WIRE_OWN_KEY(R, MaxVer), WIRE_OWN_KEY(R, CTime),    WIRE_OWN_KEY(R, UTime)};
}

// "ReadGroup".
struct Groups {
  // Groups carries both Config and five separate Conf integers; each has its own key, so none of
  // them is derived from the others here.
  std::int64_t Id = 0;
  std::string Addr{};
  std::string Name{};
  std::string HeadUrl{};
  std::string Introduction{};
  std::string Content{};
  std::string Domain{};
  std::int64_t GType = 0;
  std::int64_t Config = 0;
  // UserCnt and MaxUserCnt are taken as given; nothing here checks that one stays below the other.
  std::int64_t UserCnt = 0;
  std::int64_t MaxUserCnt = 0;
  std::int64_t VipLevel = 0;
  std::int64_t Status = 0;
  std::int64_t MsgVisibleRange = 0;
  std::int64_t ConfMemberProtection = 0;
  std::int64_t ConfGroupMembershipRestriction = 0;
  std::int64_t ConfFullSiteNoSpeaking = 0;
  std::int64_t ConfModifyHeadNickname = 0;
  std::int64_t ConfNewMemberHistory = 0;
  std::string PinnedMsgList{};
  std::int64_t Version = 0;
  std::int64_t CTime = 0;
  std::int64_t UTime = 0;
};
constexpr auto jsonFields(std::type_identity<Groups>) {
  using R = Groups;
  return std::tuple{WIRE_OWN_KEY(R, Id),
                    WIRE_OWN_KEY(R, Addr),
                    WIRE_OWN_KEY(R, Name),
                    WIRE_OWN_KEY(R, HeadUrl),
                    WIRE_OWN_KEY(R, Introduction),
                    WIRE_OWN_KEY(R, Content),
                    WIRE_OWN_KEY(R, Domain),
                    WIRE_OWN_KEY(R, GType),
                    WIRE_OWN_KEY(R, Config),
                    WIRE_OWN_KEY(R, UserCnt),
                    WIRE_OWN_KEY(R, MaxUserCnt),
                    WIRE_OWN_KEY(R, VipLevel),
                    WIRE_OWN_KEY(R, Status),
                    WIRE_OWN_KEY(R, MsgVisibleRange),
                    WIRE_OWN_KEY(R, ConfMemberProtection),
                    WIRE_OWN_KEY(R, ConfGroupMembershipRestriction),
                    WIRE_OWN_KEY(R, ConfFullSiteNoSpeaking),
                    WIRE_OWN_KEY(R, ConfModifyHeadNickname),
                    WIRE_OWN_KEY(R, ConfNewMemberHistory),
                    WIRE_OWN_KEY(R, PinnedMsgList),
                    WIRE_OWN_KEY(R, Version),
                    WIRE_OWN_KEY(R, CTime),
                    WIRE_OWN_KEY(R, UTime)};
}

// "ReadGroupVersion"; null when the group has none.
struct GroupVersions {
  // Carries GroupAddr and two counters, JoinVer and MemberVer, in the same layout that
  // UserVersions uses for a user.
  std::int64_t Id = 0;
  std::string GroupAddr{};
  std::int64_t JoinVer = 0;
  std::int64_t MemberVer = 0;
  std::int64_t CTime = 0;
  std::int64_t UTime = 0;
};
constexpr auto jsonFields(std::type_identity<GroupVersions>) {
  using R = GroupVersions;
  return std::tuple{WIRE_OWN_KEY(R, Id),        WIRE_OWN_KEY(R, GroupAddr), WIRE_OWN_KEY(R, JoinVer),
                    WIRE_OWN_KEY(R, MemberVer), WIRE_OWN_KEY(R, CTime),     WIRE_OWN_KEY(R, UTime)};
}

// "ReadGroupUser".
struct GroupUsers {
  std::int64_t Id = 0;
  std::string GroupAddr{};
  std::string UserAddr{};
  std::string Nickname{};
  std::int64_t AvatarId = 0;
  std::string AvatarUrl{};
  std::string Content{};
  std::int64_t InGroup = 0;
  std::int64_t Role = 0;
  std::int64_t Permission = 0;
  // MsgMinId also appears in MessageVersions and SingleMsgOp, and all three read it under the same
  // JSON name.
  std::int64_t MsgMinId = 0;
  std::int64_t Disturb = 0;
  std::int64_t Version = 0;
  std::int64_t CTime = 0;
  std::int64_t UTime = 0;
};
constexpr auto jsonFields(std::type_identity<GroupUsers>) {
  using R = GroupUsers;
  return std::tuple{WIRE_OWN_KEY(R, Id),         WIRE_OWN_KEY(R, GroupAddr), WIRE_OWN_KEY(R, UserAddr),
                    WIRE_OWN_KEY(R, Nickname),   WIRE_OWN_KEY(R, AvatarId),  WIRE_OWN_KEY(R, AvatarUrl),
                    WIRE_OWN_KEY(R, Content),    WIRE_OWN_KEY(R, InGroup),   WIRE_OWN_KEY(R, Role),
                    WIRE_OWN_KEY(R, Permission), WIRE_OWN_KEY(R, MsgMinId),  WIRE_OWN_KEY(R, Disturb),
                    WIRE_OWN_KEY(R, Version),    WIRE_OWN_KEY(R, CTime),     WIRE_OWN_KEY(R, UTime)};
}

// "ReadGroupJoinRequest", "ReadGroupJoinRequests".
struct GroupJoinRequests {
  // Shares Content, State and Version with ContactRequests, but has GroupAddr in place of ToAddr.
  std::int64_t Id = 0;
  std::string GroupAddr{};
  std::string FromAddr{};
  std::string Content{};
  std::int64_t State = 0;
  std::int64_t Version = 0;
  std::int64_t CTime = 0;
  std::int64_t UTime = 0;
};
constexpr auto jsonFields(std::type_identity<GroupJoinRequests>) {
  using R = GroupJoinRequests;
  return std::tuple{WIRE_OWN_KEY(R, Id),      WIRE_OWN_KEY(R, GroupAddr), WIRE_OWN_KEY(R, FromAddr),
                    WIRE_OWN_KEY(R, Content), WIRE_OWN_KEY(R, State),     WIRE_OWN_KEY(R, Version),
                    WIRE_OWN_KEY(R, CTime),   WIRE_OWN_KEY(R, UTime)};
}

// "ReadMessageVersion".
struct MessageVersions {
  // MsgKey is the same key under which the mongo message records carry their MsgKey.
  std::int64_t Id = 0;
  std::string MsgKey{};
  // Declared with MsgMaxId before MsgMinId, the reverse of SingleMsgOp; the tables follow
  // declaration order, so the two differ in key order but not in keys.
  std::int64_t MsgMaxId = 0;
  std::int64_t MsgMinId = 0;
  std::int64_t OpVer = 0;
  std::int64_t CTime = 0;
  std::int64_t UTime = 0;
};
constexpr auto jsonFields(std::type_identity<MessageVersions>) {
  using R = MessageVersions;
  return std::tuple{WIRE_OWN_KEY(R, Id),       WIRE_OWN_KEY(R, MsgKey), WIRE_OWN_KEY(R, MsgMaxId),
                    WIRE_OWN_KEY(R, MsgMinId), WIRE_OWN_KEY(R, OpVer),  WIRE_OWN_KEY(R, CTime),
                    WIRE_OWN_KEY(R, UTime)};
}

// "ReadFavorite", "ReadFavorites".
struct Favorites {
  // Favorites and FavoriteTypes both carry UserAddr, Path and State; only Favorites has the
  // contact and message members.
  std::int64_t Id = 0;
  std::string UserAddr{};
  std::string Path{};
  std::string ContactAddr{};
  std::int64_t MsgId = 0;
  std::string ContactNickname{};
  std::string Content{};
  std::int64_t State = 0;
  std::int64_t Version = 0;
  std::int64_t CTime = 0;
  std::int64_t UTime = 0;
};
constexpr auto jsonFields(std::type_identity<Favorites>) {
  using R = Favorites;
  return std::tuple{WIRE_OWN_KEY(R, Id),          WIRE_OWN_KEY(R, UserAddr), WIRE_OWN_KEY(R, Path),
                    WIRE_OWN_KEY(R, ContactAddr), WIRE_OWN_KEY(R, MsgId),    WIRE_OWN_KEY(R, ContactNickname),
                    WIRE_OWN_KEY(R, Content),     WIRE_OWN_KEY(R, State),    WIRE_OWN_KEY(R, Version),
                    WIRE_OWN_KEY(R, CTime),       WIRE_OWN_KEY(R, UTime)};
}

// "ReadFavoriteType", "ReadFavoriteTypes".
struct FavoriteTypes {
  std::int64_t Id = 0;
  std::string UserAddr{};
  std::string Path{};
  std::int64_t IsDefault = 0;
  std::int64_t State = 0;
  std::int64_t Version = 0;
  std::int64_t CTime = 0;
  std::int64_t UTime = 0;
};
constexpr auto jsonFields(std::type_identity<FavoriteTypes>) {
  using R = FavoriteTypes;
  return std::tuple{WIRE_OWN_KEY(R, Id),        WIRE_OWN_KEY(R, UserAddr), WIRE_OWN_KEY(R, Path),
                    WIRE_OWN_KEY(R, IsDefault), WIRE_OWN_KEY(R, State),    WIRE_OWN_KEY(R, Version),
                    WIRE_OWN_KEY(R, CTime),     WIRE_OWN_KEY(R, UTime)};
}

// Declared by the server; no operation sends or reads it.
struct SingleMsgOp {
  // Keeps its table even though no operation uses it, so the alias GroupMsgOp gets one too: an
  // alias shares the jsonFields overload of the type it names.
  std::int64_t Id = 0;
  std::string MsgKey{};
  std::int64_t MsgMinId = 0;
  std::int64_t MsgMaxId = 0;
  std::int64_t OpType = 0;
  std::int64_t OpTime = 0;
  std::int64_t Version = 0;
  std::int64_t CTime = 0;
  std::int64_t UTime = 0;
};
constexpr auto jsonFields(std::type_identity<SingleMsgOp>) {
  using R = SingleMsgOp;
  return std::tuple{WIRE_OWN_KEY(R, Id),       WIRE_OWN_KEY(R, MsgKey), WIRE_OWN_KEY(R, MsgMinId),
                    WIRE_OWN_KEY(R, MsgMaxId), WIRE_OWN_KEY(R, OpType), WIRE_OWN_KEY(R, OpTime),
                    WIRE_OWN_KEY(R, Version),  WIRE_OWN_KEY(R, CTime),  WIRE_OWN_KEY(R, UTime)};
}

// The group's operation rows have the same shape.
using GroupMsgOp = SingleMsgOp;

// "ReadOnlineDevice", the one keyed record of this namespace.
struct OnlineDevice {
  std::string UserAddr{};
  std::string Mid{};
};
// Carries the same address and Mid as Devices but reads them as "user_addr" and "mid", so renaming
// these members leaves the keys unchanged.
constexpr auto jsonFields(std::type_identity<OnlineDevice>) {
  return std::tuple{json::field("user_addr", &OnlineDevice::UserAddr), json::field("mid", &OnlineDevice::Mid)};
}

}  // namespace models
