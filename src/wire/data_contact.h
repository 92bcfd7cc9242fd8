/*
 * Declares the request records for the contact, friend-request, blacklist and request-chat
 * operations. Each record is a plain struct paired with a constexpr jsonFields overload, picked by
 * std::type_identity, that returns a tuple binding JSON keys to member pointers. Keys built with
 * field are written every time. Keys built with omitEmpty are left out while the member is empty,
 * so an unset OptText or OptInt, or a Time of 0, sends nothing. The server sees only the key
 * strings in these tuples, never the C++ member names.
 */
#pragma once
// Request records of the contact, friend-request and blacklist operations.
#include <cstdint>
#include <string>
#include <tuple>

#include "wire/types.h"

namespace data {

// "WriteContact".
struct Contact {
  // UserAddr and ContactAddr use field, so both keys go out even as empty strings; they are the
  // only members a contact write always carries.
  std::string UserAddr{};
  std::string ContactAddr{};
  // Every member from Remark to AvatarUrl is optional under omitEmpty, so a write sends only the
  // settings the caller has set.
  OptText Remark{};
  OptText Content{};
  OptInt RoleType{};
  OptInt Disturb{};
  OptInt State{};
  OptInt LimitMsgCnt{};
  OptText EdPuk{};
  OptText CurPuk{};
  OptInt PushMin{};
  OptInt PushMax{};
  OptInt IsTop{};
  OptText Ext{};
  OptText PinnedMsgList{};
  OptInt Stranger{};
  OptInt EnableVoice{};
  OptText Nickname{};
  OptInt AvatarId{};
  OptText AvatarUrl{};
  // Time is a plain int64 under omitEmpty, so the default 0 leaves "time" out entirely; only a
  // nonzero value reaches the server.
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<Contact>) {
  using json::field, json::omitEmpty;
  // Renaming a member changes nothing on the wire, but editing a key string here changes the JSON
  // the server receives.
  return std::tuple{field("user_addr", &Contact::UserAddr),
                    field("contact_addr", &Contact::ContactAddr),
                    omitEmpty("remark", &Contact::Remark),
                    omitEmpty("content", &Contact::Content),
                    omitEmpty("role_type", &Contact::RoleType),
                    omitEmpty("disturb", &Contact::Disturb),
                    omitEmpty("state", &Contact::State),
                    omitEmpty("limit_msg_cnt", &Contact::LimitMsgCnt),
                    omitEmpty("ed_puk", &Contact::EdPuk),
                    omitEmpty("cur_puk", &Contact::CurPuk),
                    omitEmpty("push_min", &Contact::PushMin),
                    omitEmpty("push_max", &Contact::PushMax),
                    omitEmpty("is_top", &Contact::IsTop),
                    omitEmpty("ext", &Contact::Ext),
                    omitEmpty("pinned_msg_list", &Contact::PinnedMsgList),
                    omitEmpty("stranger", &Contact::Stranger),
                    omitEmpty("enable_voice", &Contact::EnableVoice),
                    omitEmpty("nickname", &Contact::Nickname),
                    omitEmpty("avatar_id", &Contact::AvatarId),
                    omitEmpty("avatar_url", &Contact::AvatarUrl),
                    omitEmpty("time", &Contact::Time)};
}

// "ReadContacts".
struct QueryContacts {
  // All three keys use field, so a default record still sends "user_addr": "", "version": 0 and
  // "count": 0 instead of omitting them.
  std::string UserAddr{};
  std::int64_t Version = 0;
  std::int64_t Count = 0;
};
constexpr auto jsonFields(std::type_identity<QueryContacts>) {
  using json::field;
  return std::tuple{field("user_addr", &QueryContacts::UserAddr), field("version", &QueryContacts::Version),
                    field("count", &QueryContacts::Count)};
}

// "WriteContactRequest": Id 0 asks for a new request.
struct ContactRequest {
  // Because "id" uses omitEmpty, an Id of 0 sends no "id" key at all rather than "id": 0.
  std::int64_t Id = 0;
  // Every member of this record uses omitEmpty, so only the members that are set reach the server.
  OptText UserAddr{};
  OptText FromAddr{};
  OptText Content{};
  OptInt State{};
  OptText FromNickname{};
  OptText FromRemark{};
  OptText FromAvatarUrl{};
  OptInt FromAvatarId{};
  OptText FromDomain{};
  OptText Ext{};
  OptText OpertAddr{};
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<ContactRequest>) {
  using json::omitEmpty;
  return std::tuple{omitEmpty("id", &ContactRequest::Id),
                    omitEmpty("user_addr", &ContactRequest::UserAddr),
                    omitEmpty("from_addr", &ContactRequest::FromAddr),
                    omitEmpty("content", &ContactRequest::Content),
                    omitEmpty("state", &ContactRequest::State),
                    omitEmpty("from_nickname", &ContactRequest::FromNickname),
                    omitEmpty("from_remark", &ContactRequest::FromRemark),
                    omitEmpty("from_avatar_url", &ContactRequest::FromAvatarUrl),
                    omitEmpty("from_avatar_id", &ContactRequest::FromAvatarId),
                    omitEmpty("from_domain", &ContactRequest::FromDomain),
                    omitEmpty("ext", &ContactRequest::Ext),
                    omitEmpty("opert_addr", &ContactRequest::OpertAddr),
                    omitEmpty("time", &ContactRequest::Time)};
}

// "ReadContactRequest".
struct QueryContactRequest {
  // With Id left at 0 this record serializes with no keys, because its single key is under
  // omitEmpty.
  std::int64_t Id = 0;
};
constexpr auto jsonFields(std::type_identity<QueryContactRequest>) {
  return std::tuple{json::omitEmpty("id", &QueryContactRequest::Id)};
}

// "ReadContactRequests".
struct QueryContactRequests {
  // Either address, both or neither may be sent, while "version" always goes out, even as 0.
  OptText FromAddr{};
  OptText ToAddr{};
  std::int64_t Version = 0;
};
constexpr auto jsonFields(std::type_identity<QueryContactRequests>) {
  using json::field, json::omitEmpty;
  return std::tuple{omitEmpty("from_addr", &QueryContactRequests::FromAddr),
                    omitEmpty("to_addr", &QueryContactRequests::ToAddr),
                    field("version", &QueryContactRequests::Version)};
}

// "ReadBlacklist": an empty address asks for the whole list.
struct QueryBlacklist {
  // Addr uses field, so an empty Addr still sends "addr" with an empty string rather than dropping
  // the key.
  std::string Addr{};
};
constexpr auto jsonFields(std::type_identity<QueryBlacklist>) {
  return std::tuple{json::field("addr", &QueryBlacklist::Addr)};
}

// "AddBlacklist".
struct Blacklist {
  std::string Addr{};
  // Addr is always sent; Time goes out only when nonzero.
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<Blacklist>) {
  return std::tuple{json::field("addr", &Blacklist::Addr), json::omitEmpty("time", &Blacklist::Time)};
}

// "AddContactRequestChat".
struct ContactRequestChat {
  // ContactRequestId and Content use field and are always sent; Content is a std::string, not
  // OptText, so an empty message still goes out as "content": "".
  std::int64_t ContactRequestId = 0;
  OptText UserAddr{};
  OptText FromAddr{};
  std::string Content{};
  OptText Ext{};
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<ContactRequestChat>) {
  using json::field, json::omitEmpty;
  return std::tuple{field("contact_request_id", &ContactRequestChat::ContactRequestId),
                    omitEmpty("user_addr", &ContactRequestChat::UserAddr),
                    omitEmpty("from_addr", &ContactRequestChat::FromAddr),
                    field("content", &ContactRequestChat::Content),
                    omitEmpty("ext", &ContactRequestChat::Ext),
                    omitEmpty("time", &ContactRequestChat::Time)};
}

// "ReadContactRequestChat".
struct QueryContactRequestChat {
  // ContactRequestId is always sent, even as 0; the two addresses go out only when set.
  std::int64_t ContactRequestId = 0;
  OptText UserAddr{};
  OptText FromAddr{};
};
constexpr auto jsonFields(std::type_identity<QueryContactRequestChat>) {
  using json::field, json::omitEmpty;
  return std::tuple{field("contact_request_id", &QueryContactRequestChat::ContactRequestId),
                    omitEmpty("user_addr", &QueryContactRequestChat::UserAddr),
                    omitEmpty("from_addr", &QueryContactRequestChat::FromAddr)};
}

}  // namespace data
