// Request records: the exact bytes each one puts on the wire.
#include <gtest/gtest.h>

#include "check.h"
#include "wire/catalogue.h"

namespace {

using wiretest::expectWritten;

// Copies each char of the literal into a byte buffer, so a message body can be written from text;
// the encoder then puts these raw bytes on the wire as Base64, as the message test shows.
json::Bytes bytesOf(std::string_view text) { return json::Bytes(text.begin(), text.end()); }

// Each check both matches the exact text and decodes it back, so a key the encoder writes but the
// decoder cannot read also fails here.
TEST(DataRecords, User) {
  // A record with no fields writes an empty object rather than nothing or null.
  expectWritten(data::Empty{}, "{}");

  // A rename as user creation sends it: only what is set, in field order.
  expectWritten(data::User{.Addr = "a1", .Nickname = "n", .EdPuk = "e", .CurPuk = "c", .Time = 1700000000123},
                R"({"addr":"a1","nickname":"n","ed_puk":"e","cur_puk":"c","time":1700000000123})");
  // Optionals set to zero or empty are still sent; an empty address too.
  expectWritten(data::User{.Nickname = "",
                           .AvatarId = 0,
                           .AvatarUrl = "u",
                           .Content = "<b>&",
                           .Domain = "d",
                           .VipLevel = 2,
                           .Config = -3,
                           .EdPuk = "",
                           .CurPuk = "",
                           .ContactResMsgConf = 1},
                R"({"addr":"","nickname":"","avatar_id":0,"avatar_url":"u","content":"\u003cb\u003e\u0026",)"
                R"("domain":"d","vip_level":2,"config":-3,"ed_puk":"","cur_puk":"","contact_res_msg_conf":1})");

  // The address key is written even when empty, so the server always receives the lookup key.
  expectWritten(data::QueryUser{}, R"({"addr":""})");
  // Only the one key appears; the version record carries nothing else.
  expectWritten(data::QueryUserVersion{.UserAddr = "u"}, R"({"user_addr":"u"})");
}

// Contacts, friend requests, the blacklist and the chat attached to a friend request.
TEST(DataRecords, Contact) {
  // Only the two addresses are always written; every other contact field is left out until it is
  // set.
  expectWritten(data::Contact{.UserAddr = "u", .ContactAddr = "c"}, R"({"user_addr":"u","contact_addr":"c"})");
  // With every field set, keys follow the declaration order, and enum constants go out as plain
  // numbers: the group role as 1, at-mention disturb as 2 and the friend state as 0, which is
  // still written because it was set.
  expectWritten(data::Contact{.UserAddr = "u",
                              .ContactAddr = "c",
                              .Remark = "r",
                              .Content = "",
                              .RoleType = wire::CONTACT_ROLE_TYPE_GROUP,
                              .Disturb = wire::DISTURB_ON_AT,
                              .State = wire::CONTACT_STATE_FRIEND,
                              .LimitMsgCnt = 4,
                              .EdPuk = "e",
                              .CurPuk = "k",
                              .PushMin = 5,
                              .PushMax = 6,
                              .IsTop = 1,
                              .Ext = "x",
                              .PinnedMsgList = "[1]",
                              .Stranger = 0,
                              .EnableVoice = 1,
                              .Nickname = "n",
                              .AvatarId = 7,
                              .AvatarUrl = "a",
                              .Time = 8},
                R"({"user_addr":"u","contact_addr":"c","remark":"r","content":"","role_type":1,"disturb":2,)"
                R"("state":0,"limit_msg_cnt":4,"ed_puk":"e","cur_puk":"k","push_min":5,"push_max":6,"is_top":1,)"
                R"("ext":"x","pinned_msg_list":"[1]","stranger":0,"enable_voice":1,"nickname":"n","avatar_id":7,)"
                R"("avatar_url":"a","time":8})");

  // Version and count are written as 0 when not given, unlike the optional fields of the contact
  // record itself.
  expectWritten(data::QueryContacts{.UserAddr = "u"}, R"({"user_addr":"u","version":0,"count":0})");

  // A new friend request has no id; every field may be left out.
  expectWritten(data::ContactRequest{}, "{}");
  // A set field appears even when its value is zero or empty, as the avatar id of 0 and the empty
  // ext show; the apply state goes out as 0.
  expectWritten(data::ContactRequest{.Id = 9,
                                     .UserAddr = "u",
                                     .FromAddr = "f",
                                     .Content = "hi",
                                     .State = wire::CONTACT_REQUEST_STATE_APPLY,
                                     .FromNickname = "fn",
                                     .FromRemark = "fr",
                                     .FromAvatarUrl = "fu",
                                     .FromAvatarId = 0,
                                     .FromDomain = "fd",
                                     .Ext = "",
                                     .OpertAddr = "o",
                                     .Time = 1},
                R"({"id":9,"user_addr":"u","from_addr":"f","content":"hi","state":0,"from_nickname":"fn",)"
                R"("from_remark":"fr","from_avatar_url":"fu","from_avatar_id":0,"from_domain":"fd","ext":"",)"
                R"("opert_addr":"o","time":1})");

  // No key is always present in this query, so an empty query writes an empty object.
  expectWritten(data::QueryContactRequest{}, "{}");
  // Setting the id adds just that one key.
  expectWritten(data::QueryContactRequest{.Id = 5}, R"({"id":5})");
  // The version is always written; the two addresses are left out until set.
  expectWritten(data::QueryContactRequests{}, R"({"version":0})");
  // An address set to the empty string is still written, which differs from leaving it unset.
  expectWritten(data::QueryContactRequests{.FromAddr = "f", .ToAddr = "", .Version = 3},
                R"({"from_addr":"f","to_addr":"","version":3})");

  // An empty address asks for the whole blacklist, so it must still be sent.
  expectWritten(data::QueryBlacklist{}, R"({"addr":""})");
  // The time stays out until it is set.
  expectWritten(data::Blacklist{.Addr = "b"}, R"({"addr":"b"})");
  // A negative time is written unchanged, with its sign.
  expectWritten(data::Blacklist{.Addr = "b", .Time = -1}, R"({"addr":"b","time":-1})");

  // The request id and the content are always written; the other four fields appear only once set.
  expectWritten(data::ContactRequestChat{}, R"({"contact_request_id":0,"content":""})");
  // With everything set, the optional keys fall between and after the two fixed ones in field
  // order.
  expectWritten(
      data::ContactRequestChat{
          .ContactRequestId = 3, .UserAddr = "u", .FromAddr = "f", .Content = "c", .Ext = "e", .Time = 2},
      R"({"contact_request_id":3,"user_addr":"u","from_addr":"f","content":"c","ext":"e","time":2})");
  // Only the request id is fixed in the chat query; both addresses are optional.
  expectWritten(data::QueryContactRequestChat{.ContactRequestId = 7}, R"({"contact_request_id":7})");
  // The addresses follow the id in field order once set.
  expectWritten(data::QueryContactRequestChat{.ContactRequestId = 7, .UserAddr = "u", .FromAddr = "f"},
                R"({"contact_request_id":7,"user_addr":"u","from_addr":"f"})");
}

// Device records, their queries, online state and push records.
TEST(DataRecords, Device) {
  // User address and machine id are always written, even empty.
  expectWritten(data::Device{}, R"({"user_addr":"","mid":""})");
  // Every device setting set, including several at 0, which still go out because they were set.
  expectWritten(data::Device{.UserAddr = "u",
                             .Mid = "m",
                             .Content = "c",
                             .Online = 1,
                             .ProxyId = "p",
                             .DevName = "d",
                             .AppVersion = "1.0",
                             .AppUdid = "id",
                             .Platform = 2,
                             .LoginTime = 3,
                             .RecvNewMsg = 0,
                             .RecvVoiceMsg = 1,
                             .VibrateNewMsg = 0,
                             .SoundNewMsg = 1,
                             .VibrateVoiceMsg = 0,
                             .SoundVoiceMsg = 1,
                             .RemoveMid = "old",
                             .Time = 4},
                R"({"user_addr":"u","mid":"m","content":"c","online":1,"proxy_id":"p","dev_name":"d",)"
                R"("app_version":"1.0","app_udid":"id","platform":2,"login_time":3,"recv_new_msg":0,)"
                R"("recv_voice_msg":1,"vibrate_new_msg":0,"sound_new_msg":1,"vibrate_voice_msg":0,)"
                R"("sound_voice_msg":1,"remove_mid":"old","time":4})");

  // Both keys are required and written as given.
  expectWritten(data::QueryDevice{.UserAddr = "u", .Mid = "m"}, R"({"user_addr":"u","mid":"m"})");
  // The list query needs only the user address.
  expectWritten(data::QueryDevices{.UserAddr = "u"}, R"({"user_addr":"u"})");
  // Removal without a time writes just the two identifying keys.
  expectWritten(data::RequestRemoveDevice{.UserAddr = "u", .Mid = "m"}, R"({"user_addr":"u","mid":"m"})");
  // The time is appended only when set.
  expectWritten(data::RequestRemoveDevice{.UserAddr = "u", .Mid = "m", .Time = 5},
                R"({"user_addr":"u","mid":"m","time":5})");
  // Same two-key shape as the device query.
  expectWritten(data::QueryUserDeviceOnline{.UserAddr = "u", .Mid = "m"}, R"({"user_addr":"u","mid":"m"})");
  // The online flag is always written, 0 when not set.
  expectWritten(data::UserDeviceOnline{.UserAddr = "u", .Mid = "m"}, R"({"user_addr":"u","mid":"m","online":0})");
  // All three keys of the push record query are always written.
  expectWritten(data::QueryDevPushRec{.UserAddr = "u", .Mid = "m", .PushKey = "k"},
                R"({"user_addr":"u","mid":"m","push_key":"k"})");
  // The maximum version is always written, 0 by default.
  expectWritten(data::DevPushRec{.UserAddr = "u", .Mid = "m", .PushKey = "k"},
                R"({"user_addr":"u","mid":"m","push_key":"k","max_ver":0})");
  // The time appears after the maximum version only when set.
  expectWritten(data::DevPushRec{.UserAddr = "u", .Mid = "m", .PushKey = "k", .MaxVer = 6, .Time = 7},
                R"({"user_addr":"u","mid":"m","push_key":"k","max_ver":6,"time":7})");
  // The count is always written, 0 when not given.
  expectWritten(data::QueryOnlineDevice{}, R"({"count":0})");
}

// Group creation and the member block it carries.
TEST(DataRecords, GroupCreationSendsEveryFieldWithItsMembers) {
  // A default creation record writes every key, including the nested member object with an empty
  // list, a false removal flag and a time of 0, unlike most records here where time is left out.
  expectWritten(data::RequestAddGroup{},
                R"({"addr":"","name":"","head_url":"","introduction":"","content":"","domain":"","g_type":0,)"
                R"("config":0,"max_user_cnt":0,"msg_visible_range":0,"vip_level":0,"conf_member_protection":0,)"
                R"("conf_group_membership_restriction":0,"conf_full_site_no_speaking":0,)"
                R"("conf_modify_head_nickname":0,"conf_new_member_history":0,"pinned_msg_list":"",)"
                R"("group_user":{"group_addr":"","group_user":[],"remove_join":false},"time":0})");

  // The public group type is written as 1 and the seven-day history constant as 7.
  data::RequestAddGroup group{.Addr = "g",
                              .Name = "n",
                              .HeadUrl = "h",
                              .Introduction = "i",
                              .Content = "c",
                              .Domain = "d",
                              .GType = wire::GROUP_TYPE_PUBLIC,
                              .Config = 1,
                              .MaxUserCnt = 500,
                              .MsgVisibleRange = 2,
                              .VipLevel = 3,
                              .ConfMemberProtection = 1,
                              .ConfGroupMembershipRestriction = 1,
                              .ConfFullSiteNoSpeaking = 1,
                              .ConfModifyHeadNickname = 1,
                              .ConfNewMemberHistory = wire::NEW_MEMBER_HISTORY_SEVEN_DAY,
                              .PinnedMsgList = "p",
                              .Time = 9};
  // The member block has its own group address, set apart from the addresses held by each member.
  group.Users.GroupAddr = "g";
  // Within a member every field but time is written, so the first member shows empty strings and
  // zeros and no time, while the second carries time 7; owner goes out as 0, normal as 2 and
  // disturb-on as 1.
  group.Users.Users = {{.GroupAddr = "g", .UserAddr = "u1", .Role = wire::GROUP_ROLE_OWNER},
                       {.GroupAddr = "g",
                        .UserAddr = "u2",
                        .Nickname = "n2",
                        .AvatarId = 4,
                        .AvatarUrl = "a",
                        .Content = "c",
                        .Role = wire::GROUP_ROLE_NORMAL,
                        .Permission = 5,
                        .MsgMinId = 6,
                        .Disturb = wire::DISTURB_ON,
                        .Time = 7}};
  // The member block sits under the key "group_user", and its own member list is again under
  // "group_user", so the key appears twice at two depths.
  expectWritten(
      group,
      R"({"addr":"g","name":"n","head_url":"h","introduction":"i","content":"c","domain":"d","g_type":1,)"
      R"("config":1,"max_user_cnt":500,"msg_visible_range":2,"vip_level":3,"conf_member_protection":1,)"
      R"("conf_group_membership_restriction":1,"conf_full_site_no_speaking":1,"conf_modify_head_nickname":1,)"
      R"("conf_new_member_history":7,"pinned_msg_list":"p","group_user":{"group_addr":"g","group_user":[)"
      R"({"group_addr":"g","user_addr":"u1","nickname":"","avatar_id":0,"avatar_url":"","content":"","role":0,)"
      R"("permission":0,"msg_min_id":0,"disturb":0},)"
      R"({"group_addr":"g","user_addr":"u2","nickname":"n2","avatar_id":4,"avatar_url":"a","content":"c","role":2,)"
      R"("permission":5,"msg_min_id":6,"disturb":1,"time":7}],"remove_join":false},"time":9})");

  // A member block on its own: the removal flag is written as true, the empty member list as [],
  // and the time only because it is set.
  expectWritten(data::GroupUsers{.GroupAddr = "g", .RemoveJoin = true, .Time = 3},
                R"({"group_addr":"g","group_user":[],"remove_join":true,"time":3})");
}

// Group reads, edits, member changes and join requests.
TEST(DataRecords, GroupChanges) {
  // The group query writes only the address.
  expectWritten(data::QueryGroup{.Addr = "g"}, R"({"addr":"g"})");
  // The version query uses "group_user" naming for its address key, not "addr".
  expectWritten(data::QueryGroupVersion{.GroupAddr = "g"}, R"({"group_addr":"g"})");

  // The range is null rather than absent, and "time" goes out as 0.
  expectWritten(data::RequestModifyGroup{.Addr = "g"}, R"({"addr":"g","msg_visible_range":null,"time":0})");
  // With everything set, status appears before the visible range and goes out as 1 for dissolve;
  // the range set to 0 writes 0 where the unset one wrote null.
  expectWritten(data::RequestModifyGroup{.Addr = "g",
                                         .Name = "n",
                                         .HeadUrl = "h",
                                         .Introduction = "i",
                                         .Content = "c",
                                         .Domain = "d",
                                         .GType = 0,
                                         .Config = 1,
                                         .MaxUserCnt = 2,
                                         .VipLevel = 3,
                                         .Status = wire::GROUP_STATUS_DISSOLVE,
                                         .MsgVisibleRange = 0,
                                         .ConfMemberProtection = 4,
                                         .ConfGroupMembershipRestriction = 5,
                                         .ConfFullSiteNoSpeaking = 6,
                                         .ConfModifyHeadNickname = 7,
                                         .ConfNewMemberHistory = 30,
                                         .PinnedMsgList = "",
                                         .Time = 8},
                R"({"addr":"g","name":"n","head_url":"h","introduction":"i","content":"c","domain":"d","g_type":0,)"
                R"("config":1,"max_user_cnt":2,"vip_level":3,"status":1,"msg_visible_range":0,)"
                R"("conf_member_protection":4,"conf_group_membership_restriction":5,"conf_full_site_no_speaking":6,)"
                R"("conf_modify_head_nickname":7,"conf_new_member_history":30,"pinned_msg_list":"","time":8})");

  // Version, count and user address are left out until set.
  expectWritten(data::QueryGroupUser{.GroupAddr = "g"}, R"({"group_addr":"g"})");
  // Set to zero or empty, the same three keys are written.
  expectWritten(data::QueryGroupUser{.GroupAddr = "g", .Version = 0, .Count = 0, .UserAddr = ""},
                R"({"group_addr":"g","version":0,"count":0,"user_addr":""})");

  // No members is an empty list, never null.
  expectWritten(data::RequestRemoveGroupUser{.GroupAddr = "g"}, R"({"group_addr":"g","user_addrs":[]})");
  // The member addresses keep the order they were given in.
  expectWritten(data::RequestRemoveGroupUser{.GroupAddr = "g", .UserAddrs = {"a", "b"}, .Time = 1},
                R"({"group_addr":"g","user_addrs":["a","b"],"time":1})");

  // Only the two addresses are fixed; all other member fields are optional.
  expectWritten(data::RequestModifyGroupUser{.GroupAddr = "g", .UserAddr = "u"},
                R"({"group_addr":"g","user_addr":"u"})");
  // The black role goes out as 3 and disturb-off as 0, both written because set.
  expectWritten(data::RequestModifyGroupUser{.GroupAddr = "g",
                                             .UserAddr = "u",
                                             .Nickname = "n",
                                             .AvatarId = 1,
                                             .AvatarUrl = "a",
                                             .Content = "c",
                                             .Role = wire::GROUP_ROLE_BLACK,
                                             .Permission = 0,
                                             .MsgMinId = 2,
                                             .Disturb = wire::DISTURB_OFF,
                                             .Time = 3},
                R"({"group_addr":"g","user_addr":"u","nickname":"n","avatar_id":1,"avatar_url":"a","content":"c",)"
                R"("role":3,"permission":0,"msg_min_id":2,"disturb":0,"time":3})");

  // Both addresses are always written for a single join request lookup.
  expectWritten(data::QueryGroupJoinRequest{.GroupAddr = "g", .UserAddr = "u"},
                R"({"group_addr":"g","user_addr":"u"})");
  // The count is written as 0 even though only the version was set.
  expectWritten(data::QueryGroupJoinRequests{.GroupAddr = "g", .Version = 1},
                R"({"group_addr":"g","version":1,"count":0})");

  // Three keys spelt as field names; unset optionals are null.
  expectWritten(data::GroupJoinRequest{.GroupAddr = "g", .FromAddr = "f"},
                R"({"group_addr":"g","FromAddr":"f","Content":null,"State":null})");
  // Set values replace the nulls, the agree state goes out as 1, and the time appears only because
  // it was set.
  expectWritten(
      data::GroupJoinRequest{
          .GroupAddr = "g", .FromAddr = "f", .Content = "c", .State = wire::GROUP_JOIN_STATE_AGREE, .Time = 2},
      R"({"group_addr":"g","FromAddr":"f","Content":"c","State":1,"time":2})");
}

// Single and group messages, their queries, message operations and clearing.
TEST(DataRecords, Message) {
  // The content is the Base64 of the text's UTF-8 bytes, never the text.
  expectWritten(data::RequestAddSingleMsg{.FromAddr = "a", .ToAddr = "b", .Content = bytesOf("你好")},
                R"({"from_addr":"a","to_addr":"b","msg_key":"","content":"5L2g5aW9","msg_type":0,"is_old":0})");
  // Arbitrary bytes, including 0xff and a zero byte, go out as Base64: four bytes are one full
  // three-byte group plus one byte left over, giving eight characters ending in two padding signs;
  // the group system type is 100 and the old flag 1.
  expectWritten(data::RequestAddSingleMsg{.FromAddr = "a",
                                          .ToAddr = "b",
                                          .MsgKey = "k",
                                          .Content = {0xff, 0xfe, 0xfd, 0x00},
                                          .MsgType = wire::MESSAGE_TYPE_GROUP_SYSTEM,
                                          .IsOld = wire::IS_OLD_OLD,
                                          .Time = 1},
                R"({"from_addr":"a","to_addr":"b","msg_key":"k","content":"//79AA==","msg_type":100,"is_old":1,)"
                R"("time":1})");
  // The group message has no key field; empty content writes an empty string, and type, mention
  // list and old flag are always written.
  expectWritten(data::RequestAddGroupMsg{.FromAddr = "a", .GroupAddr = "g"},
                R"({"from_addr":"a","group_addr":"g","content":"","msg_type":0,"at_list":"","is_old":0})");
  // Two bytes of content give four Base64 characters with one padding sign; the normal type goes
  // out as 1.
  expectWritten(data::RequestAddGroupMsg{.FromAddr = "a",
                                         .GroupAddr = "g",
                                         .Content = bytesOf("hi"),
                                         .MsgType = wire::MESSAGE_TYPE_NORMAL,
                                         .AtList = "u1,u2",
                                         .IsOld = 0,
                                         .Time = 2},
                R"({"from_addr":"a","group_addr":"g","content":"aGk=","msg_type":1,"at_list":"u1,u2","is_old":0,)"
                R"("time":2})");

  // The message key is written empty when not given, next to the set range.
  expectWritten(data::QuerySingleMsg{.FromAddr = "a", .ToAddr = "b", .Min = 1, .Max = 20},
                R"({"from_addr":"a","to_addr":"b","msg_key":"","min":1,"max":20})");
  // Both range ends are written as 0 when not given.
  expectWritten(data::QueryGroupMsg{.GroupAddr = "g"}, R"({"group_addr":"g","min":0,"max":0})");

  // A revoke over a single message uses the same id as both ends of the range and goes out as type
  // 2; the operation time is written as 0 when unset.
  expectWritten(data::MsgOp{.MsgKey = "a1_b9", .MsgMinId = 42, .MsgMaxId = 42, .OpType = wire::MSG_OP_TYPE_REVOKE},
                R"({"msg_key":"a1_b9","msg_min_id":42,"msg_max_id":42,"op_type":2,"op_time":0})");
  // A millisecond time well past the 32-bit range is written unchanged.
  expectWritten(data::MsgOp{.MsgKey = "g", .OpTime = 1700000000123, .Time = 5},
                R"({"msg_key":"g","msg_min_id":0,"msg_max_id":0,"op_type":0,"op_time":1700000000123,"time":5})");
  // Clearing writes only the message key until a time is set.
  expectWritten(data::ClearMsg{.MsgKey = "k"}, R"({"msg_key":"k"})");
  // The time follows the key only once set.
  expectWritten(data::ClearMsg{.MsgKey = "k", .Time = 1}, R"({"msg_key":"k","time":1})");

  // "time" goes out also at 0, and a time of day in year 0 is far negative.
  expectWritten(data::QueryNearestGroupMsgID{.GroupAddr = "g"}, R"({"group_addr":"g","time":0})");
  // A negative value past the 32-bit range is written unchanged and decodes back to the same text,
  // so the field must hold it exactly.
  expectWritten(data::QueryNearestGroupMsgID{.GroupAddr = "g", .Time = -62167185000000},
                R"({"group_addr":"g","time":-62167185000000})");
  // The version query carries only the message key.
  expectWritten(data::QueryMessageVersion{.MsgKey = "k"}, R"({"msg_key":"k"})");
}

// Favorites, favorite folders and their queries.
TEST(DataRecords, Favorites) {
  // The folder is never filled by the catalogue, so its key stays out.
  expectWritten(data::Favorites{.UserAddr = "u"}, R"({"user_addr":"u","favorites":[]})");
  // With a folder set, its object is written before the list; each favorite writes only the fields
  // set on it, so the first has two keys and the second six, with remove going out as 1.
  expectWritten(
      data::Favorites{.UserAddr = "u",
                      .FavoriteType = data::FavoriteType{.UserAddr = "u", .Path = "p"},
                      .Favorite = {{.ContactAddr = "c", .MsgId = 1},
                                   {.ContactAddr = "d",
                                    .MsgId = 2,
                                    .Path = "p",
                                    .Content = "x",
                                    .ContactNickname = "n",
                                    .State = wire::FAVORITE_STATE_REMOVE}},
                      .Time = 3},
      R"({"user_addr":"u","favorite_type":{"user_addr":"u","path":"p"},"favorites":[{"contact_addr":"c","msg_id":1},)"
      R"({"contact_addr":"d","msg_id":2,"path":"p","content":"x","contact_nickname":"n","state":1}],"time":3})");
  // A folder with every field set; the default flag of 0 is still written because it was set.
  expectWritten(data::FavoriteType{.UserAddr = "u", .Path = "p", .NewPath = "q", .IsDefault = 0, .State = 1},
                R"({"user_addr":"u","path":"p","new_path":"q","is_default":0,"state":1})");

  // The message id is written as 0 when not given.
  expectWritten(data::QueryFavorite{.UserAddr = "u", .ContactAddr = "c"},
                R"({"user_addr":"u","contact_addr":"c","msg_id":0})");
  // All four query keys are written as set.
  expectWritten(data::QueryFavorites{.UserAddr = "u", .Path = "p", .Offset = 1, .Count = 2},
                R"({"user_addr":"u","path":"p","offset":1,"count":2})");
  // The path is always written, empty when not given.
  expectWritten(data::QueryFavoriteType{.UserAddr = "u"}, R"({"user_addr":"u","path":""})");
  // Offset and count are written as 0 when not given, before the default folder path.
  expectWritten(data::QueryFavoriteTypes{.UserAddr = "u", .DefaultTypePath = "d"},
                R"({"user_addr":"u","offset":0,"count":0,"default_type_path":"d"})");
  // The default flag is always written, 0 by default.
  expectWritten(data::RequestAddFavoriteType{.UserAddr = "u", .Path = "p"},
                R"({"user_addr":"u","path":"p","is_default":0})");
  // The time appears after the default flag only when set.
  expectWritten(data::RequestAddFavoriteType{.UserAddr = "u", .Path = "p", .IsDefault = 1, .Time = 2},
                R"({"user_addr":"u","path":"p","is_default":1,"time":2})");
  // Removing a folder by path here carries the time because it was set.
  expectWritten(data::RequestRemoveFavoriteType{.UserAddr = "u", .Path = "p", .Time = 2},
                R"({"user_addr":"u","path":"p","time":2})");
  // The folder id is always written, 0 by default.
  expectWritten(data::RequestRemoveFavoriteTypeById{}, R"({"favorite_type_id":0})");
  // All three keys of a path change are written as given.
  expectWritten(data::RequestModifyFavoritePath{.UserAddr = "u", .OldPath = "a", .NewPath = "b"},
                R"({"user_addr":"u","old_path":"a","new_path":"b"})");
  // The one camel-case key.
  expectWritten(data::RequestModifyFavoriteType{.FavoriteTypeId = 4}, R"({"favorite_type_id":4,"favoriteIds":[]})");
  // The id list keeps its order and writes a negative id with its sign; the time follows only when
  // set.
  expectWritten(data::RequestModifyFavoriteType{.FavoriteTypeId = 4, .FavoriteIds = {1, -2}, .Time = 3},
                R"({"favorite_type_id":4,"favoriteIds":[1,-2],"time":3})");
}

}  // namespace
