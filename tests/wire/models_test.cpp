// Reply records: keys and order as logged, and reading of what servers send.
#include <gtest/gtest.h>

#include "check.h"
#include "wire/catalogue.h"

namespace {

using wiretest::decoded;
using wiretest::decodes;

// A zero record shows each key in order and whether its field is a number or a text.
TEST(ReplyRecords, AreKeyedByTheirFieldNamesInOrder) {
  // Each pair is a default-constructed record encoded to JSON, next to the exact text expected:
  // keys appear in field declaration order, numeric fields write 0 and text fields write "". The
  // row records use field-name spelling, while the last two records write snake-case or lower-case
  // keys, so the key spelling belongs to each record type and is not derived from its field names.
  const std::pair<std::string, const char*> cases[] = {
      {json::encode(models::Users{}),
       R"({"Id":0,"Addr":"","Nickname":"","AvatarId":0,"AvatarUrl":"","Content":"","Domain":"","VipLevel":0,)"
       R"("Config":0,"EdPuk":"","CurPuk":"","ContactResMsgConf":0,"Version":0,"CTime":0,"UTime":0})"},
      {json::encode(models::UserVersions{}),
       R"({"Id":0,"UserAddr":"","ContactVer":0,"ContactRequestVer":0,"DeviceVer":0,"FavoriteVer":0,)"
       R"("FavoriteTypeVer":0,"CTime":0,"UTime":0})"},
      {json::encode(models::Contacts{}),
       R"({"Id":0,"UserAddr":"","ContactAddr":"","Remark":"","Content":"","RoleType":0,"Disturb":0,"State":0,)"
       R"("LimitMsgCnt":0,"EdPuk":"","CurPuk":"","PushMin":0,"PushMax":0,"IsTop":0,"Ext":"","PinnedMsgList":"",)"
       R"("Stranger":0,"EnableVoice":0,"Nickname":"","AvatarId":0,"AvatarUrl":"","Version":0,"CTime":0,"UTime":0})"},
      {json::encode(models::ContactRequests{}),
       R"({"Id":0,"FromAddr":"","ToAddr":"","Content":"","State":0,"FromNickname":"","FromRemark":"",)"
       R"("FromAvatarUrl":"","FromAvatarId":0,"FromDomain":"","Ext":"","OpertAddr":"","Version":0,"CTime":0,)"
       R"("UTime":0})"},
      {json::encode(models::ContactRequestChats{}),
       R"({"Id":0,"ContactRequestId":0,"FromAddr":"","ToAddr":"","Content":"","Ext":"","Version":0,"CTime":0})"},
      {json::encode(models::Blacklist{}), R"({"Id":0,"Addr":"","CTime":0,"UTime":0})"},
      {json::encode(models::Devices{}),
       R"({"Id":0,"UserAddr":"","Mid":"","Content":"","Online":0,"ProxyId":"","DevName":"","AppVersion":"",)"
       R"("AppUdid":"","Platform":0,"LoginTime":0,"RecvNewMsg":0,"RecvVoiceMsg":0,"VibrateNewMsg":0,)"
       R"("SoundNewMsg":0,"VibrateVoiceMsg":0,"SoundVoiceMsg":0,"Version":0,"CTime":0,"UTime":0})"},
      {json::encode(models::DevPushRec{}),
       R"({"Id":0,"UserAddr":"","Mid":"","PushKey":"","MaxVer":0,"CTime":0,"UTime":0})"},
      {json::encode(models::Groups{}),
       R"({"Id":0,"Addr":"","Name":"","HeadUrl":"","Introduction":"","Content":"","Domain":"","GType":0,)"
       R"("Config":0,"UserCnt":0,"MaxUserCnt":0,"VipLevel":0,"Status":0,"MsgVisibleRange":0,)"
       R"("ConfMemberProtection":0,"ConfGroupMembershipRestriction":0,"ConfFullSiteNoSpeaking":0,)"
       R"("ConfModifyHeadNickname":0,"ConfNewMemberHistory":0,"PinnedMsgList":"","Version":0,"CTime":0,)"
       R"("UTime":0})"},
      {json::encode(models::GroupVersions{}),
       R"({"Id":0,"GroupAddr":"","JoinVer":0,"MemberVer":0,"CTime":0,"UTime":0})"},
      {json::encode(models::GroupUsers{}),
       R"({"Id":0,"GroupAddr":"","UserAddr":"","Nickname":"","AvatarId":0,"AvatarUrl":"","Content":"",)"
       R"("InGroup":0,"Role":0,"Permission":0,"MsgMinId":0,"Disturb":0,"Version":0,"CTime":0,"UTime":0})"},
      {json::encode(models::GroupJoinRequests{}),
       R"({"Id":0,"GroupAddr":"","FromAddr":"","Content":"","State":0,"Version":0,"CTime":0,"UTime":0})"},
      {json::encode(models::MessageVersions{}),
       R"({"Id":0,"MsgKey":"","MsgMaxId":0,"MsgMinId":0,"OpVer":0,"CTime":0,"UTime":0})"},
      {json::encode(models::Favorites{}),
       R"({"Id":0,"UserAddr":"","Path":"","ContactAddr":"","MsgId":0,"ContactNickname":"","Content":"",)"
       R"("State":0,"Version":0,"CTime":0,"UTime":0})"},
      {json::encode(models::FavoriteTypes{}),
       R"({"Id":0,"UserAddr":"","Path":"","IsDefault":0,"State":0,"Version":0,"CTime":0,"UTime":0})"},
      {json::encode(models::SingleMsgOp{}),
       R"({"Id":0,"MsgKey":"","MsgMinId":0,"MsgMaxId":0,"OpType":0,"OpTime":0,"Version":0,"CTime":0,"UTime":0})"},
      {json::encode(models::GroupMsgOp{}),
       R"({"Id":0,"MsgKey":"","MsgMinId":0,"MsgMaxId":0,"OpType":0,"OpTime":0,"Version":0,"CTime":0,"UTime":0})"},
      {json::encode(models::OnlineDevice{}), R"({"user_addr":"","mid":""})"},
      {json::encode(data::RespondGroup{}), R"({"member_ver":0,"version":0})"},
  };
  // The whole string is compared, so any change in key order, spelling, or value type fails this
  // test.
  for (const auto& [written, expected] : cases) EXPECT_EQ(written, expected);
}

// Keys are matched case-sensitively first; a case-insensitive match is used only when no key
// matches exactly.
TEST(ReplyRecords, MatchKeysExactlyThenIgnoringLetterCase) {
  // The input mixes letter cases, includes an unknown key whose value is nested and skipped
  // without error, and sets Domain to null.
  const auto user = decoded<models::Users>(
      R"({"id":7,"ADDR":"a","nickName":"n","AvatarId":-1,"avatarurl":"u","Version":9,"ctime":1700000000000,)"
      R"("UTIME":1700000000001,"unknown":{"nested":[1,"x"]},"Domain":null})");
  EXPECT_EQ(user.Id, 7);
  EXPECT_EQ(user.Addr, "a");
  EXPECT_EQ(user.Nickname, "n");
  EXPECT_EQ(user.AvatarId, -1);
  EXPECT_EQ(user.AvatarUrl, "u");
  EXPECT_EQ(user.Version, 9);
  // 1700000000000 is beyond the 32-bit range, so this checks that CTime and UTime are wide enough
  // to hold millisecond-scale times.
  EXPECT_EQ(user.CTime, 1700000000000);
  EXPECT_EQ(user.UTime, 1700000000001);
  // Null on a text field keeps its empty default instead of failing the decode.
  EXPECT_EQ(user.Domain, "");

  // Letter case is forgiven, underscores are not: the row records have no snake-case keys.
  EXPECT_EQ(decoded<models::UserVersions>(R"({"userAddr":"x"})").UserAddr, "x");
  // "user_addr" differs from "UserAddr" by an underscore, not only by case, so it is treated as
  // unknown and the field stays empty.
  EXPECT_EQ(decoded<models::UserVersions>(R"({"user_addr":"x"})").UserAddr, "");
  // ... while the one keyed reply reads exactly those.
  const auto online = decoded<models::OnlineDevice>(R"({"user_addr":"x","MID":"m","UserAddr":"ignored"})");
  // "UserAddr" is not a case variant of "user_addr", so it is skipped and the snake-case value "x"
  // stands.
  EXPECT_EQ(online.UserAddr, "x");
  // "MID" reaches the field through the case-insensitive match against "mid".
  EXPECT_EQ(online.Mid, "m");

  // "Member_Ver" matches "member_ver" by letter case alone, which shows that the case-insensitive
  // rule also covers snake-case keys.
  const auto group = decoded<data::RespondGroup>(R"({"Member_Ver":3,"version":4})");
  EXPECT_EQ(group.MemberVer, 3);
  EXPECT_EQ(group.Version, 4);
}

TEST(ReplyRecords, NullAndAbsentLeaveZeroValues) {
  using Versions = decltype(wire::kReadUserVersion)::Reply;
  // This reply is an optional record. Null gives an empty value, and encoding that value writes
  // "null" again, so the log keeps the absence.
  EXPECT_FALSE(decoded<Versions>("null"));
  EXPECT_EQ(json::encode(decoded<Versions>("null")), "null") << "logged as null";
  // An empty object is a present record with every field at zero, which is different from null.
  const auto empty = decoded<Versions>("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Id, 0);

  // A list reply treats null and [] the same way, as an empty list.
  EXPECT_TRUE(decoded<decltype(wire::kReadContacts)::Reply>("null").empty());
  EXPECT_TRUE(decoded<decltype(wire::kReadContacts)::Reply>("[]").empty());
  // A null element becomes a zero record in its own slot, so indexes stay aligned with the sent
  // array.
  const auto contacts = decoded<decltype(wire::kReadContacts)::Reply>(R"([{"Id":1},null,{"Id":3}])");
  ASSERT_EQ(contacts.size(), 3u);
  EXPECT_EQ(contacts[1].Id, 0);
  EXPECT_EQ(contacts[2].Id, 3);

  // This reply is a plain integer, so null decodes to 0. The clear reply below is an optional
  // integer, where null stays empty.
  EXPECT_EQ(decoded<decltype(wire::kWriteUser)::Reply>("null"), 0);
  EXPECT_EQ(decoded<decltype(wire::kWriteUser)::Reply>("-12"), -12);
  EXPECT_FALSE(decoded<decltype(wire::kClearSingleMsg)::Reply>("null"));
  EXPECT_EQ(decoded<decltype(wire::kClearSingleMsg)::Reply>("5"), 5);
}

// A value of the wrong JSON type anywhere makes the whole reply undecodable.
TEST(ReplyRecords, WrongTypesFailTheWholeReply) {
  using Count = decltype(wire::kReadUserDeviceOnline)::Reply;
  using Contacts = decltype(wire::kReadContacts)::Reply;
  using OptionalCount = decltype(wire::kWriteSingleMsgOp)::Reply;
  // Each case pairs a reply text with the decoder for one reply type. "9223372036854775808" is
  // 2^63, one past the largest signed 64-bit value. "addr":5 fails because the key reaches Addr by
  // case and only then meets the wrong type. "Id":2.0 shows that integer fields refuse any
  // fraction, even a zero one.
  const struct {
    const char* text;
    bool (*decodes)(std::string_view);
  } cases[] = {
      {R"("12")", decodes<Count>},              // text for a number
      {"1.5", decodes<Count>},                  // fraction for an integer
      {"9223372036854775808", decodes<Count>},  // past 64 bits
      {"true", decodes<Count>},
      {R"("x")", decodes<OptionalCount>},
      {R"({"Id":"1"})", decodes<models::Users>},
      {R"({"Id":2.0})", decodes<models::Users>},
      {R"({"addr":5})", decodes<models::Users>},
      {R"({"Nickname":["n"]})", decodes<models::Users>},
      {R"([{"Id":1}])", decodes<models::Users>},                    // a list where one record is expected
      {R"({"Id":1})", decodes<Contacts>},                           // one record where a list is expected
      {R"([{"Id":1},{"Id":1},{"State":"0"}])", decodes<Contacts>},  // one bad element spoils the list
      {R"({"version":true})", decodes<data::RespondGroup>},
      {R"([{"mid":1}])", decodes<decltype(wire::kReadOnlineDevice)::Reply>},
      {R"({"Id":1)", decodes<models::Users>},  // not JSON at all
      {"", decodes<models::Users>},
  };
  // Every case must fail, and the text is printed to show which one passed.
  for (const auto& c : cases) EXPECT_FALSE(c.decodes(c.text)) << c.text;
}

}  // namespace
