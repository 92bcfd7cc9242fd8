/*
 * Declares the request records of the group operations, plus RespondGroup, which holds the
 * AddGroup reply. RequestAddGroup embeds a GroupUsers record, which holds a list of GroupUser, so
 * one AddGroup carries both the group's settings and its first members. The add records send every
 * setting, defaults included, while the modify records hold optionals under omitEmpty so that only
 * changed settings travel. A few keys, marked in the records below, always go out even when unset.
 */
#pragma once
// Request records of the group operations, and the reply of "AddGroup".
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "wire/types.h"

namespace data {

// One member of a group, as "AddGroup" and "AddGroupUser" send it.
struct GroupUser {
  // Every member except Time uses field, so a member record always sends all ten keys, with zeros
  // and empty strings for values the caller left unset.
  std::string GroupAddr{};
  std::string UserAddr{};
  std::string Nickname{};
  std::int64_t AvatarId = 0;
  std::string AvatarUrl{};
  std::string Content{};
  std::int64_t Role = 0;
  std::int64_t Permission = 0;
  std::int64_t MsgMinId = 0;
  std::int64_t Disturb = 0;
  // Time is the only key of a member record that is dropped at 0.
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<GroupUser>) {
  using json::field, json::omitEmpty;
  return std::tuple{field("group_addr", &GroupUser::GroupAddr),
                    field("user_addr", &GroupUser::UserAddr),
                    field("nickname", &GroupUser::Nickname),
                    field("avatar_id", &GroupUser::AvatarId),
                    field("avatar_url", &GroupUser::AvatarUrl),
                    field("content", &GroupUser::Content),
                    field("role", &GroupUser::Role),
                    field("permission", &GroupUser::Permission),
                    field("msg_min_id", &GroupUser::MsgMinId),
                    field("disturb", &GroupUser::Disturb),
                    omitEmpty("time", &GroupUser::Time)};
}

// "AddGroupUser", and the members of a new group.
struct GroupUsers {
  std::string GroupAddr{};
  // The list goes out under the key "group_user" and uses field, so an empty list is still sent.
  std::vector<GroupUser> Users{};
  // RemoveJoin uses field, so false is sent explicitly rather than omitted.
  bool RemoveJoin = false;
  // Time is dropped when 0, even when this record is nested inside RequestAddGroup, whose own
  // "time" is always sent.
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<GroupUsers>) {
  using json::field, json::omitEmpty;
  return std::tuple{field("group_addr", &GroupUsers::GroupAddr), field("group_user", &GroupUsers::Users),
                    field("remove_join", &GroupUsers::RemoveJoin), omitEmpty("time", &GroupUsers::Time)};
}

// "AddGroup": every field is sent, "time" also when 0.
struct RequestAddGroup {
  // Every member is a plain string or int64 rather than an optional, so there is no unset state
  // here; each key carries either a value or its default.
  std::string Addr{};
  std::string Name{};
  std::string HeadUrl{};
  std::string Introduction{};
  std::string Content{};
  std::string Domain{};
  std::int64_t GType = 0;
  std::int64_t Config = 0;
  std::int64_t MaxUserCnt = 0;
  std::int64_t MsgVisibleRange = 0;
  std::int64_t VipLevel = 0;
  std::int64_t ConfMemberProtection = 0;
  std::int64_t ConfGroupMembershipRestriction = 0;
  std::int64_t ConfFullSiteNoSpeaking = 0;
  std::int64_t ConfModifyHeadNickname = 0;
  std::int64_t ConfNewMemberHistory = 0;
  std::string PinnedMsgList{};
  // The nested GroupUsers keeps its own GroupAddr and Time. With both Times at 0, the outer object
  // has "time": 0, while the nested "group_user" object has no "time" key.
  GroupUsers Users{};
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<RequestAddGroup>) {
  using json::field;
  using R = RequestAddGroup;
  return std::tuple{field("addr", &R::Addr),
                    field("name", &R::Name),
                    field("head_url", &R::HeadUrl),
                    field("introduction", &R::Introduction),
                    field("content", &R::Content),
                    field("domain", &R::Domain),
                    field("g_type", &R::GType),
                    field("config", &R::Config),
                    field("max_user_cnt", &R::MaxUserCnt),
                    field("msg_visible_range", &R::MsgVisibleRange),
                    field("vip_level", &R::VipLevel),
                    field("conf_member_protection", &R::ConfMemberProtection),
                    field("conf_group_membership_restriction", &R::ConfGroupMembershipRestriction),
                    field("conf_full_site_no_speaking", &R::ConfFullSiteNoSpeaking),
                    field("conf_modify_head_nickname", &R::ConfModifyHeadNickname),
                    field("conf_new_member_history", &R::ConfNewMemberHistory),
                    field("pinned_msg_list", &R::PinnedMsgList),
                    field("group_user", &R::Users),
                    field("time", &R::Time)};
}

// The reply of "AddGroup".
struct RespondGroup {
  // Both members are plain int64 bound to "member_ver" and "version", and hold the two values of
  // the AddGroup reply.
  std::int64_t MemberVer = 0;
  std::int64_t Version = 0;
};
constexpr auto jsonFields(std::type_identity<RespondGroup>) {
  return std::tuple{json::field("member_ver", &RespondGroup::MemberVer),
                    json::field("version", &RespondGroup::Version)};
}

// "ReadGroup".
struct QueryGroup {
  std::string Addr{};
};
constexpr auto jsonFields(std::type_identity<QueryGroup>) { return std::tuple{json::field("addr", &QueryGroup::Addr)}; }

// "ReadGroupVersion".
struct QueryGroupVersion {
  std::string GroupAddr{};
};
constexpr auto jsonFields(std::type_identity<QueryGroupVersion>) {
  return std::tuple{json::field("group_addr", &QueryGroupVersion::GroupAddr)};
}

// "ModifyGroup". The server tells an unset "msg_visible_range" by its null,
// and "time" goes out also when 0.
struct RequestModifyGroup {
  // Addr is always sent and names the group; every other setting is optional.
  std::string Addr{};
  OptText Name{};
  OptText HeadUrl{};
  OptText Introduction{};
  OptText Content{};
  OptText Domain{};
  OptInt GType{};
  OptInt Config{};
  OptInt MaxUserCnt{};
  OptInt VipLevel{};
  // Status appears only in this modify record, not in RequestAddGroup.
  OptInt Status{};
  // This is the one optional under field; switching it to omitEmpty would drop the key when unset
  // and remove the null the server reads.
  OptInt MsgVisibleRange{};
  OptInt ConfMemberProtection{};
  OptInt ConfGroupMembershipRestriction{};
  OptInt ConfFullSiteNoSpeaking{};
  OptInt ConfModifyHeadNickname{};
  OptInt ConfNewMemberHistory{};
  OptText PinnedMsgList{};
  // Time uses field here, so 0 is written as "time": 0.
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<RequestModifyGroup>) {
  using json::field, json::omitEmpty;
  using R = RequestModifyGroup;
  return std::tuple{field("addr", &R::Addr),
                    omitEmpty("name", &R::Name),
                    omitEmpty("head_url", &R::HeadUrl),
                    omitEmpty("introduction", &R::Introduction),
                    omitEmpty("content", &R::Content),
                    omitEmpty("domain", &R::Domain),
                    omitEmpty("g_type", &R::GType),
                    omitEmpty("config", &R::Config),
                    omitEmpty("max_user_cnt", &R::MaxUserCnt),
                    omitEmpty("vip_level", &R::VipLevel),
                    omitEmpty("status", &R::Status),
                    field("msg_visible_range", &R::MsgVisibleRange),
                    omitEmpty("conf_member_protection", &R::ConfMemberProtection),
                    omitEmpty("conf_group_membership_restriction", &R::ConfGroupMembershipRestriction),
                    omitEmpty("conf_full_site_no_speaking", &R::ConfFullSiteNoSpeaking),
                    omitEmpty("conf_modify_head_nickname", &R::ConfModifyHeadNickname),
                    omitEmpty("conf_new_member_history", &R::ConfNewMemberHistory),
                    omitEmpty("pinned_msg_list", &R::PinnedMsgList),
                    field("time", &R::Time)};
}

// "ReadGroupUser": without "user_addr" the members from "version" on.
struct QueryGroupUser {
  std::string GroupAddr{};
  // Only group_addr is always sent; Version, Count and UserAddr each go out only when set.
  OptInt Version{};
  OptInt Count{};
  OptText UserAddr{};
};
constexpr auto jsonFields(std::type_identity<QueryGroupUser>) {
  using json::field, json::omitEmpty;
  return std::tuple{field("group_addr", &QueryGroupUser::GroupAddr), omitEmpty("version", &QueryGroupUser::Version),
                    omitEmpty("count", &QueryGroupUser::Count), omitEmpty("user_addr", &QueryGroupUser::UserAddr)};
}

// "RemoveGroupUser".
struct RequestRemoveGroupUser {
  std::string GroupAddr{};
  // UserAddrs uses field, so an empty list is still sent under "user_addrs".
  std::vector<std::string> UserAddrs{};
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<RequestRemoveGroupUser>) {
  using json::field, json::omitEmpty;
  return std::tuple{field("group_addr", &RequestRemoveGroupUser::GroupAddr),
                    field("user_addrs", &RequestRemoveGroupUser::UserAddrs),
                    omitEmpty("time", &RequestRemoveGroupUser::Time)};
}

// "ModifyGroupUser".
struct RequestModifyGroupUser {
  std::string GroupAddr{};
  std::string UserAddr{};
  // The members from Nickname to Disturb are optional under omitEmpty, so a modify sends only the
  // member settings that are set.
  OptText Nickname{};
  OptInt AvatarId{};
  OptText AvatarUrl{};
  OptText Content{};
  OptInt Role{};
  OptInt Permission{};
  OptInt MsgMinId{};
  OptInt Disturb{};
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<RequestModifyGroupUser>) {
  using json::field, json::omitEmpty;
  using R = RequestModifyGroupUser;
  return std::tuple{field("group_addr", &R::GroupAddr),
                    field("user_addr", &R::UserAddr),
                    omitEmpty("nickname", &R::Nickname),
                    omitEmpty("avatar_id", &R::AvatarId),
                    omitEmpty("avatar_url", &R::AvatarUrl),
                    omitEmpty("content", &R::Content),
                    omitEmpty("role", &R::Role),
                    omitEmpty("permission", &R::Permission),
                    omitEmpty("msg_min_id", &R::MsgMinId),
                    omitEmpty("disturb", &R::Disturb),
                    omitEmpty("time", &R::Time)};
}

// "ReadGroupJoinRequest".
struct QueryGroupJoinRequest {
  // Both keys are always sent; the pair names one join request.
  std::string GroupAddr{};
  std::string UserAddr{};
};
constexpr auto jsonFields(std::type_identity<QueryGroupJoinRequest>) {
  return std::tuple{json::field("group_addr", &QueryGroupJoinRequest::GroupAddr),
                    json::field("user_addr", &QueryGroupJoinRequest::UserAddr)};
}

// "ReadGroupJoinRequests".
struct QueryGroupJoinRequests {
  std::string GroupAddr{};
  // Version and Count use field, so they go out even as 0.
  std::int64_t Version = 0;
  std::int64_t Count = 0;
};
constexpr auto jsonFields(std::type_identity<QueryGroupJoinRequests>) {
  using json::field;
  return std::tuple{field("group_addr", &QueryGroupJoinRequests::GroupAddr),
                    field("version", &QueryGroupJoinRequests::Version), field("count", &QueryGroupJoinRequests::Count)};
}

// "WriteGroupJoinRequest". The server reads three of its keys by their field
// names, and unset optionals as null.
struct GroupJoinRequest {
  std::string GroupAddr{};
  // FromAddr, Content and State are keyed by their member names, while the other two keys use
  // snake_case; all three use field, so they are written even when unset.
  std::string FromAddr{};
  OptText Content{};
  OptInt State{};
  // Time is the only key of this record under omitEmpty.
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<GroupJoinRequest>) {
  using json::field, json::omitEmpty;
  return std::tuple{field("group_addr", &GroupJoinRequest::GroupAddr), field("FromAddr", &GroupJoinRequest::FromAddr),
                    field("Content", &GroupJoinRequest::Content), field("State", &GroupJoinRequest::State),
                    omitEmpty("time", &GroupJoinRequest::Time)};
}

}  // namespace data
