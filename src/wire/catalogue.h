/*
 * Binds each remote operation's wire name to its request and reply types as constexpr Rpc values.
 * A typed post reads Request and Reply from the constant's type and sends only the name, so the
 * compiler checks the record against the operation. Each Rpc specialization is a different type,
 * so kCatalogue is a std::tuple rather than an array. kRpcNames flattens that tuple with
 * std::apply into string_views in the same order. A new constant reaches neither kCatalogue nor
 * kRpcNames until it is added to the tuple by hand.
 */
#pragma once
// The catalogue of remote operations: each operation's name on the wire, the
// record it sends as "data" and the value its reply's "data" decodes into.
//
//   post(thread, wire::kWriteUser, data::User{.Addr = addr, .Nickname = name})
//
// lets a typed post take the request type and the reply type from the
// constant, so a task cannot pair an operation with the wrong records.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "wire/data_contact.h"
#include "wire/data_device.h"
#include "wire/data_favorite.h"
#include "wire/data_group.h"
#include "wire/data_message.h"
#include "wire/data_user.h"
#include "wire/models.h"
#include "wire/mongo.h"
#include "wire/values.h"

namespace wire {

// Holds nothing but the name, and the two types live only in the template arguments. Two constants
// with identical types therefore differ only in their name, and the compiler cannot tell them
// apart.
template <class Req, class Rep>
struct Rpc {
  using Request = Req;
  using Reply = Rep;
  // Each constant points this at a string literal, which has static storage, so the view never
  // dangles and the constant stays usable in constant expressions.
  std::string_view name;
};

// Ping sends data::Empty and decodes its reply into a plain int64, like most writes below.
inline constexpr Rpc<data::Empty, std::int64_t> kPing{"Ping"};
// The reply is a single models::Users, not a vector: one record per query.
inline constexpr Rpc<data::QueryUser, models::Users> kReadUser{"ReadUser"};
inline constexpr Rpc<data::User, std::int64_t> kWriteUser{"WriteUser"};
// The reply type is optional, so code using the decoded value must test it before reading the
// versions.
inline constexpr Rpc<data::QueryUserVersion, std::optional<models::UserVersions>> kReadUserVersion{"ReadUserVersion"};
inline constexpr Rpc<data::Contact, std::int64_t> kWriteContact{"WriteContact"};
// The plural query decodes into a vector, which may be empty, unlike the single-record reads.
inline constexpr Rpc<data::QueryContacts, std::vector<models::Contacts>> kReadContacts{"ReadContacts"};
inline constexpr Rpc<data::ContactRequest, std::int64_t> kWriteContactRequest{"WriteContactRequest"};
// This is the same model type as kReadContactRequests' elements; the two differ in query type and
// in one record versus a vector.
inline constexpr Rpc<data::QueryContactRequest, models::ContactRequests> kReadContactRequest{"ReadContactRequest"};
inline constexpr Rpc<data::QueryContactRequests, std::vector<models::ContactRequests>> kReadContactRequests{
    "ReadContactRequests"};
// The reply is one models::Blacklist; kReadBlacklistAll below uses this same wire name with a
// vector reply and stays out of kCatalogue.
inline constexpr Rpc<data::QueryBlacklist, models::Blacklist> kReadBlacklist{"ReadBlacklist"};
// The same operation with an empty address: the whole list.
inline constexpr Rpc<data::QueryBlacklist, std::vector<models::Blacklist>> kReadBlacklistAll{"ReadBlacklist"};
inline constexpr Rpc<data::Blacklist, std::int64_t> kAddBlacklist{"AddBlacklist"};
inline constexpr Rpc<data::ContactRequestChat, std::int64_t> kAddContactRequestChat{"AddContactRequestChat"};
// Singular in name, the reply is still a vector of models::ContactRequestChats.
inline constexpr Rpc<data::QueryContactRequestChat, std::vector<models::ContactRequestChats>> kReadContactRequestChat{
    "ReadContactRequestChat"};
inline constexpr Rpc<data::Device, std::int64_t> kWriteDevice{"WriteDevice"};
inline constexpr Rpc<data::QueryDevice, models::Devices> kReadDevice{"ReadDevice"};
inline constexpr Rpc<data::QueryDevices, std::vector<models::Devices>> kReadDevices{"ReadDevices"};
inline constexpr Rpc<data::RequestRemoveDevice, std::int64_t> kRemoveDevice{"RemoveDevice"};
// Although it is a read, its reply decodes into a bare int64, not a model.
inline constexpr Rpc<data::QueryUserDeviceOnline, std::int64_t> kReadUserDeviceOnline{"ReadUserDeviceOnline"};
inline constexpr Rpc<data::UserDeviceOnline, std::int64_t> kWriteUserDeviceOnline{"WriteUserDeviceOnline"};
// The reply is optional, as with the user version read.
inline constexpr Rpc<data::QueryDevPushRec, std::optional<models::DevPushRec>> kReadDevPushRec{"ReadDevPushRec"};
inline constexpr Rpc<data::DevPushRec, std::int64_t> kWriteDevPushRec{"WriteDevPushRec"};
// The reply is a vector, despite the singular name.
inline constexpr Rpc<data::QueryOnlineDevice, std::vector<models::OnlineDevice>> kReadOnlineDevice{"ReadOnlineDevice"};
// AddGroup is the one write here whose reply decodes into a data record, data::RespondGroup,
// rather than an integer.
inline constexpr Rpc<data::RequestAddGroup, data::RespondGroup> kAddGroup{"AddGroup"};
inline constexpr Rpc<data::QueryGroup, models::Groups> kReadGroup{"ReadGroup"};
inline constexpr Rpc<data::QueryGroupVersion, std::optional<models::GroupVersions>> kReadGroupVersion{
    "ReadGroupVersion"};
inline constexpr Rpc<data::RequestModifyGroup, std::int64_t> kModifyGroup{"ModifyGroup"};
inline constexpr Rpc<data::GroupUsers, std::int64_t> kAddGroupUser{"AddGroupUser"};
// Despite its singular name, ReadGroupUser decodes into a vector.
inline constexpr Rpc<data::QueryGroupUser, std::vector<models::GroupUsers>> kReadGroupUser{"ReadGroupUser"};
inline constexpr Rpc<data::RequestRemoveGroupUser, std::int64_t> kRemoveGroupUser{"RemoveGroupUser"};
inline constexpr Rpc<data::RequestModifyGroupUser, std::int64_t> kModifyGroupUser{"ModifyGroupUser"};
inline constexpr Rpc<data::QueryGroupJoinRequest, models::GroupJoinRequests> kReadGroupJoinRequest{
    "ReadGroupJoinRequest"};
inline constexpr Rpc<data::QueryGroupJoinRequests, std::vector<models::GroupJoinRequests>> kReadGroupJoinRequests{
    "ReadGroupJoinRequests"};
inline constexpr Rpc<data::GroupJoinRequest, std::int64_t> kWriteGroupJoinRequest{"WriteGroupJoinRequest"};
inline constexpr Rpc<data::RequestAddSingleMsg, std::int64_t> kAddSingleMsg{"AddSingleMsg"};
// Both message-list reads decode into mongo:: records, not models:: ones.
inline constexpr Rpc<data::QuerySingleMsg, std::vector<mongo::SingleMsg>> kReadSingleMsg{"ReadSingleMsg"};
// kWriteSingleMsgOp and kWriteGroupMsgOp have identical types, data::MsgOp in and an optional
// int64 out, so only the chosen name keeps a task from posting one for the other.
inline constexpr Rpc<data::MsgOp, std::optional<std::int64_t>> kWriteSingleMsgOp{"WriteSingleMsgOp"};
// The two clear operations likewise share data::ClearMsg and an optional reply, so the constant
// must be picked by name.
inline constexpr Rpc<data::ClearMsg, std::optional<std::int64_t>> kClearSingleMsg{"ClearSingleMsg"};
inline constexpr Rpc<data::RequestAddGroupMsg, std::int64_t> kAddGroupMsg{"AddGroupMsg"};
inline constexpr Rpc<data::QueryGroupMsg, std::vector<mongo::GroupMsg>> kReadGroupMsg{"ReadGroupMsg"};
inline constexpr Rpc<data::MsgOp, std::optional<std::int64_t>> kWriteGroupMsgOp{"WriteGroupMsgOp"};
inline constexpr Rpc<data::ClearMsg, std::optional<std::int64_t>> kClearGroupMsg{"ClearGroupMsg"};
// The reply decodes into a bare int64.
inline constexpr Rpc<data::QueryNearestGroupMsgID, std::int64_t> kReadNearestGroupMsgID{"ReadNearestGroupMsgID"};
// Unlike the user and group version reads, this reply is a plain models::MessageVersions, not an
// optional.
inline constexpr Rpc<data::QueryMessageVersion, models::MessageVersions> kReadMessageVersion{"ReadMessageVersion"};
inline constexpr Rpc<data::Favorites, std::int64_t> kWriteFavorite{"WriteFavorite"};
inline constexpr Rpc<data::QueryFavorite, models::Favorites> kReadFavorite{"ReadFavorite"};
inline constexpr Rpc<data::QueryFavorites, std::vector<models::Favorites>> kReadFavorites{"ReadFavorites"};
// The favorite type reads follow the same split: one record for the singular query, a vector for
// the plural.
inline constexpr Rpc<data::QueryFavoriteType, models::FavoriteTypes> kReadFavoriteType{"ReadFavoriteType"};
inline constexpr Rpc<data::QueryFavoriteTypes, std::vector<models::FavoriteTypes>> kReadFavoriteTypes{
    "ReadFavoriteTypes"};
inline constexpr Rpc<data::RequestAddFavoriteType, std::int64_t> kAddFavoriteType{"AddFavoriteType"};
inline constexpr Rpc<data::RequestRemoveFavoriteType, std::int64_t> kRemoveFavoriteType{"RemoveFavoriteType"};
// RemoveFavoriteType and RemoveFavoriteTypeById take different request types, so each constant
// checks its own record.
inline constexpr Rpc<data::RequestRemoveFavoriteTypeById, std::int64_t> kRemoveFavoriteTypeById{
    "RemoveFavoriteTypeById"};
inline constexpr Rpc<data::RequestModifyFavoritePath, std::int64_t> kModifyFavoritePath{"ModifyFavoritePath"};
inline constexpr Rpc<data::RequestModifyFavoriteType, std::int64_t> kModifyFavoriteType{"ModifyFavoriteType"};

// Every remote operation once, in the order above ("ReadBlacklist" in its
// one-record form).
inline constexpr std::tuple kCatalogue{kPing,
                                       kReadUser,
                                       kWriteUser,
                                       kReadUserVersion,
                                       kWriteContact,
                                       kReadContacts,
                                       kWriteContactRequest,
                                       kReadContactRequest,
                                       kReadContactRequests,
                                       kReadBlacklist,
                                       kAddBlacklist,
                                       kAddContactRequestChat,
                                       kReadContactRequestChat,
                                       kWriteDevice,
                                       kReadDevice,
                                       kReadDevices,
                                       kRemoveDevice,
                                       kReadUserDeviceOnline,
                                       kWriteUserDeviceOnline,
                                       kReadDevPushRec,
                                       kWriteDevPushRec,
                                       kReadOnlineDevice,
                                       kAddGroup,
                                       kReadGroup,
                                       kReadGroupVersion,
                                       kModifyGroup,
                                       kAddGroupUser,
                                       kReadGroupUser,
                                       kRemoveGroupUser,
                                       kModifyGroupUser,
                                       kReadGroupJoinRequest,
                                       kReadGroupJoinRequests,
                                       kWriteGroupJoinRequest,
                                       kAddSingleMsg,
                                       kReadSingleMsg,
                                       kWriteSingleMsgOp,
                                       kClearSingleMsg,
                                       kAddGroupMsg,
                                       kReadGroupMsg,
                                       kWriteGroupMsgOp,
                                       kClearGroupMsg,
                                       kReadNearestGroupMsgID,
                                       kReadMessageVersion,
                                       kWriteFavorite,
                                       kReadFavorite,
                                       kReadFavorites,
                                       kReadFavoriteType,
                                       kReadFavoriteTypes,
                                       kAddFavoriteType,
                                       kRemoveFavoriteType,
                                       kRemoveFavoriteTypeById,
                                       kModifyFavoritePath,
                                       kModifyFavoriteType};

// The names of kCatalogue, in its order.
inline constexpr auto kRpcNames = std::apply([](const auto&... rpc) { return std::array{rpc.name...}; }, kCatalogue);

}  // namespace wire
