/*
 * Drives each contact, friend-request, blacklist and request-chat task type through a test
 * harness, checking the requests it sends, the lines it logs and whether it succeeds. Each RunCase
 * gives an entry, the requests expected in order as type and JSON body, the expected log lines,
 * the expected result, and answers scripted per request type. CheckRun runs one case, and
 * CheckValidation feeds one entry to validation and compares the messages it logs. In the
 * requests, user N of the team appears as "UN". TaskHarness runs entries one after another on one
 * thread, so the dynamic-target and read-back tests see state carried from one entry to the next.
 */
#include <gtest/gtest.h>

#include "im/task_cases.h"

namespace {

using namespace testsupport;

// These are the defaults an entry takes when a field is left out. Validation echoes them inside
// its message right after "操作" and before the fields the entry set.
const char* kEmptyEntry = R"("名称":"","数量":0,"时间":0,"动态":[],"并发":0)";

// A friend request of a reply as the log writes it: all zero but its number.
std::string FriendRequest(int id) {
  // Only Id comes from the argument. Every other field is its zero value, because the scripted
  // answers carry nothing else and the log prints the whole record.
  return R"({"Id":)" + std::to_string(id) +
         R"(,"FromAddr":"","ToAddr":"","Content":"","State":0,"FromNickname":"","FromRemark":"",)"
         R"("FromAvatarUrl":"","FromAvatarId":0,"FromDomain":"","Ext":"","OpertAddr":"","Version":0,"CTime":0,"UTime":0})";
}

TEST(ContactTasks, RunsSendAndLogWhatTheyShould) {
  // Traces: with 用户索引 1 and 目标用户 2, the request names U1 as user and U2 as contact, so the
  // explicit target wins over the dynamic "9". With only "#Increment#", the first count is 1, so
  // user 1 becomes its own contact and the remark "friend-1". A non-numeric dynamic fails with the
  // number parser's error. "12" points past the team's ten slots. Both of these fail before any
  // request. A refused answer still logs the start line, then the echoed request and a failure
  // line.
  const RunCase cases[] = {
      {R"({"操作":"写入联系人","用户索引":1,"目标用户":2,"名称":"pal","动态":["9"],"内容":"hi","状态":2})",
       {{"WriteContact", R"({"user_addr":"U1","contact_addr":"U2","remark":"pal","content":"hi","state":2})"}},
       {"|0|写入联系人[1]"}},
      {R"({"操作":"写入联系人","用户索引":1,"目标用户":2})",
       {{"WriteContact", R"({"user_addr":"U1","contact_addr":"U2"})"}},
       {"|0|写入联系人[1]"}},
      {R"({"操作":"写入联系人","用户索引":1,"名称":"friend-","动态":["#Increment#"]})",
       {{"WriteContact", R"({"user_addr":"U1","contact_addr":"U1","remark":"friend-1"})"}},
       {"|0|写入联系人[1]"}},
      {R"({"操作":"写入联系人","用户索引":1,"动态":["abc"]})",
       {},
       {R"(▲|0|写入联系人失败，动态不是数值[strconv.ParseInt: parsing "abc": invalid syntax])"},
       false},
      {R"({"操作":"写入联系人","用户索引":1,"动态":["12"]})", {}, {"▲|0|用户索引不正确"}, false},
      {R"({"操作":"写入联系人","用户索引":1,"目标用户":2})",
       {{"WriteContact", R"({"user_addr":"U1","contact_addr":"U2"})"}},
       {"|0|写入联系人[1]",
        "▲|0|请求失败，失败应答[test_model][no] - {WriteContact "
        R"({"user_addr":"U1","contact_addr":"U2"}})",
        "▲|0|写入联系人失败"},
       false,
       {{"WriteContact", Refused()}}},
      {R"({"操作":"读取联系人","用户索引":3,"版本":5})",
       {{"ReadContacts", R"({"user_addr":"U3","version":5,"count":0})"}},
       {R"(|0|读取联系人[3]{"Id":1,"UserAddr":"U3","ContactAddr":"U4","Remark":"","Content":"","RoleType":0,)"
        R"("Disturb":0,"State":0,"LimitMsgCnt":0,"EdPuk":"","CurPuk":"","PushMin":0,"PushMax":0,"IsTop":0,"Ext":"",)"
        R"("PinnedMsgList":"","Stranger":0,"EnableVoice":0,"Nickname":"","AvatarId":0,"AvatarUrl":"","Version":0,)"
        R"("CTime":0,"UTime":0})",
        R"(|0|读取联系人[3]{"Id":2,"UserAddr":"","ContactAddr":"","Remark":"","Content":"","RoleType":0,)"
        R"("Disturb":0,"State":0,"LimitMsgCnt":0,"EdPuk":"","CurPuk":"","PushMin":0,"PushMax":0,"IsTop":0,"Ext":"",)"
        R"("PinnedMsgList":"","Stranger":0,"EnableVoice":0,"Nickname":"","AvatarId":0,"AvatarUrl":"","Version":0,)"
        R"("CTime":0,"UTime":0})"},
       true,
       {{"ReadContacts", Data(R"([{"Id":1,"UserAddr":"U3","ContactAddr":"U4"},{"id":2}])")}}},
      {R"({"操作":"读取联系人","用户索引":3})", {{"ReadContacts", R"({"user_addr":"U3","version":0,"count":0})"}}, {}},
      {R"({"操作":"读取联系人","用户索引":3})",
       {{"ReadContacts", R"({"user_addr":"U3","version":0,"count":0})"}},
       {"▲|0|请求失败，失败应答[test_model][no] - {ReadContacts "
        R"({"user_addr":"U3","version":0,"count":0}})",
        "▲|0|读取联系人失败"},
       false,
       {{"ReadContacts", Refused()}}},
      {R"({"操作":"写入好友申请","用户索引":1,"目标用户":2,"编码":15,"状态":1})",
       {{"WriteContactRequest", R"({"id":15,"state":1,"time":T})"}},
       {"|0|好友申请[15]"}},
      {R"({"操作":"写入好友申请","用户索引":1,"目标用户":2})",
       {{"WriteContactRequest", R"({"user_addr":"U2","from_addr":"U1","time":T})"}},
       {"|0|好友申请[1][2]"}},
      {R"({"操作":"写入好友申请","用户索引":1,"目标用户":2,"内容":"hey"})",
       {{"WriteContactRequest", R"({"user_addr":"U2","from_addr":"U1","content":"hey","time":T})"}},
       {"|0|好友申请[1][2]",
        "▲|0|请求失败，解析应答失败[test_model][json: cannot unmarshal string into data of type int64]",
        "▲|0|好友申请失败"},
       false,
       {{"WriteContactRequest", Data(R"("x")")}}},
      {R"({"操作":"查询好友申请","编码":4})",
       {{"ReadContactRequest", R"({"id":4})"}},
       {"|0|读取好友申请[4]", R"(|0|["读取好友申请",)" + FriendRequest(4) + "]"},
       true,
       {{"ReadContactRequest", Data(R"({"ID":4})")}}},
      {R"({"操作":"查询好友申请","编码":4})",
       {{"ReadContactRequest", R"({"id":4})"}},
       {"|0|读取好友申请[4]", "▲|0|请求失败，失败应答[test_model][no] - {ReadContactRequest {\"id\":4}}",
        "▲|0|读取好友申请失败"},
       false,
       {{"ReadContactRequest", Refused()}}},
      {R"({"操作":"读取好友申请","用户索引":2,"版本":3})",
       {{"ReadContactRequests", R"({"from_addr":"U2","to_addr":"U2","version":3})"}},
       {"|0|读取好友申请[2][3]", R"(|0|["读取好友申请",0,)" + FriendRequest(8) + "]"},
       true,
       {{"ReadContactRequests", Data(R"([{"Id":8}])")}}},
      {R"({"操作":"读取好友申请","用户索引":2,"版本":3})",
       {{"ReadContactRequests", R"({"from_addr":"U2","to_addr":"U2","version":3})"}},
       {"|0|读取好友申请[2][3]",
        "▲|0|请求失败，失败应答[test_model][no] - {ReadContactRequests "
        R"({"from_addr":"U2","to_addr":"U2","version":3}})",
        "▲|0|读取好友申请失败"},
       false,
       {{"ReadContactRequests", Refused()}}},
      {R"({"操作":"读取黑名单","名称":"bad"})",
       {{"ReadBlacklist", R"({"addr":"bad"})"}},
       {R"(|0|读取黑名单 - {"Id":3,"Addr":"bad","CTime":0,"UTime":0})"},
       true,
       {{"ReadBlacklist", Data(R"({"Id":3,"Addr":"bad"})")}}},
      {R"({"操作":"读取黑名单"})",
       {{"ReadBlacklist", R"({"addr":""})"}},
       {"|0|读取黑名单 - a", "|0|读取黑名单 - b"},
       true,
       {{"ReadBlacklist", Data(R"([{"Addr":"a"},{"Addr":"b"}])")}}},
      {R"({"操作":"读取黑名单"})",
       {{"ReadBlacklist", R"({"addr":""})"}},
       {"▲|0|请求失败，失败应答[test_model][no] - {ReadBlacklist {\"addr\":\"\"}}", "▲|0|读取黑名单失败"},
       false,
       {{"ReadBlacklist", Refused()}}},
      {R"({"操作":"增加黑名单","名称":"bad"})", {{"AddBlacklist", R"({"addr":"bad"})"}}, {"|0|写入黑名单[bad]"}},
      {R"({"操作":"增加黑名单","名称":"bad"})",
       {{"AddBlacklist", R"({"addr":"bad"})"}},
       {"▲|0|请求失败，失败应答[test_model][no] - {AddBlacklist {\"addr\":\"bad\"}}", "▲|0|写入黑名单失败"},
       false,
       {{"AddBlacklist", Refused()}}},
      {R"({"操作":"写入好友申请聊天","用户索引":1,"目标用户":2})",
       {{"AddContactRequestChat", R"({"contact_request_id":0,"user_addr":"U1","from_addr":"U2","content":""})"}},
       {"|0|写入联系人申请聊天[1-2]"}},
      {R"({"操作":"写入好友申请聊天","用户索引":1,"目标用户":2})",
       {{"AddContactRequestChat", R"({"contact_request_id":0,"user_addr":"U1","from_addr":"U2","content":""})"}},
       {"▲|0|请求失败，失败应答[test_model][no] - {AddContactRequestChat "
        R"({"contact_request_id":0,"user_addr":"U1","from_addr":"U2","content":""}})",
        "▲|0|写入联系人申请聊天失败"},
       false,
       {{"AddContactRequestChat", Refused()}}},
      {R"({"操作":"读取好友申请聊天","用户索引":1,"目标用户":2})",
       {{"ReadContactRequestChat", R"({"contact_request_id":0,"user_addr":"U1","from_addr":"U2"})"}},
       {R"(|0|读取联系人申请聊天[1-2]{"Id":1,"ContactRequestId":0,"FromAddr":"","ToAddr":"","Content":"c","Ext":"",)"
        R"("Version":0,"CTime":0})"},
       true,
       {{"ReadContactRequestChat", Data(R"([{"Id":1,"Content":"c"}])")}}},
      {R"({"操作":"读取好友申请聊天","用户索引":1,"目标用户":2})",
       {{"ReadContactRequestChat", R"({"contact_request_id":0,"user_addr":"U1","from_addr":"U2"})"}},
       {"▲|0|请求失败，失败应答[test_model][no] - {ReadContactRequestChat "
        R"({"contact_request_id":0,"user_addr":"U1","from_addr":"U2"}})",
        "▲|0|读取联系人申请聊天失败"},
       false,
       {{"ReadContactRequestChat", Refused()}}},
  };
  // Each read record is logged on its own line with missing fields zeroed, and the lowercase "id"
  // key still fills Id. With no ReadContacts answer scripted, the entry succeeds and logs nothing.
  // A friend request given 编码 is sent by number, with only id, state and time. Without 编码, the
  // target becomes user_addr and the acting user from_addr. Its answer must be a number, so the
  // string "x" fails to decode. Request-chat entries reverse the roles: the acting user is
  // user_addr and the target is from_addr.
  for (const auto& c : cases) CheckRun(c);
}

// These name their records by number or address alone, so an empty team is no
// obstacle: a user lookup here would fail the entry with "没有获取用户".
TEST(ContactTasks, TypesWithoutAUserRunOnAnEmptyTeam) {
  const RunCase cases[] = {
      {R"({"操作":"写入好友申请","用户索引":1,"目标用户":2,"编码":15,"内容":"ok"})",
       {{"WriteContactRequest", R"({"id":15,"content":"ok","time":T})"}},
       {"|0|好友申请[15]"}},
      {R"({"操作":"查询好友申请","用户索引":1,"编码":4})",
       {{"ReadContactRequest", R"({"id":4})"}},
       {"|0|读取好友申请[4]", R"(|0|["读取好友申请",)" + FriendRequest(4) + "]"},
       true,
       {{"ReadContactRequest", Data(R"({"Id":4})")}}},
      {R"({"操作":"读取黑名单","用户索引":1,"名称":"bad"})",
       {{"ReadBlacklist", R"({"addr":"bad"})"}},
       {R"(|0|读取黑名单 - {"Id":3,"Addr":"bad","CTime":0,"UTime":0})"},
       true,
       {{"ReadBlacklist", Data(R"({"Id":3,"Addr":"bad"})")}}},
      {R"({"操作":"读取黑名单","用户索引":1})",
       {{"ReadBlacklist", R"({"addr":""})"}},
       {"|0|读取黑名单 - a"},
       true,
       {{"ReadBlacklist", Data(R"([{"Addr":"a"}])")}}},
      {R"({"操作":"增加黑名单","用户索引":1,"名称":"bad"})",
       {{"AddBlacklist", R"({"addr":"bad"})"}},
       {"|0|写入黑名单[bad]"}},
  };
  // The 0 gives a team with no users, so any of these that looked up a user would log "没有获取用户" and
  // fail. The 用户索引 1 in each entry is never looked up.
  for (const auto& c : cases) CheckRun(c, 0);
}

TEST(ContactTasks, DynamicTargetsWalkThroughTheTeam) {
  TaskHarness h;
  // There is no 目标用户 here. The increment count, carried from one run to the next, picks the target
  // as well as the remark suffix: the first run targets U1 with "friend-1", the second U2 with
  // "friend-2".
  const char* entry = R"({"操作":"写入联系人","用户索引":0,"名称":"friend-","动态":["#Increment#"]})";
  ASSERT_TRUE(h.Run(entry));
  ASSERT_TRUE(h.Run(entry));
  const auto sent = h.Requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].data, R"({"user_addr":"U0","contact_addr":"U1","remark":"friend-1"})");
  EXPECT_EQ(sent[1].data, R"({"user_addr":"U0","contact_addr":"U2","remark":"friend-2"})");
}

TEST(ContactTasks, EmptyTargetSlotIsReportedEvenWhenADynamicTargetIsUsed) {
  // The harness starts with no users. Slots 1 and 2 are filled by hand with the same record, which
  // leaves slot 0 empty.
  TaskHarness h(0);
  auto u = std::make_shared<im::UserInfo_st>();
  u->UserAddr = "only";
  h.f.test.resource.SetUser(1, u);
  h.f.test.resource.SetUser(2, u);
  // The dynamic "2" names a filled slot, yet the entry still looks up the target slot, 0 by
  // default. It logs that slot as missing, then logs its start line and reports success.
  EXPECT_TRUE(h.Run(R"({"操作":"写入联系人","用户索引":1,"动态":["2"]})"));
  EXPECT_EQ(h.Lines(), (std::vector<std::string>{"▲|0|没有获取用户0", "|0|写入联系人[1]"}));
  EXPECT_TRUE(h.thread->IsStop()) << "the level-4 line stops the thread after the entry";
}

TEST(ContactTasks, ValidationMessages) {
  const std::string e = kEmptyEntry;
  // 目标用户 10 is one past the last of ten slots. A negative 用户索引 is reported before the target.
  // 查询好友申请 needs 编码 and 增加黑名单 needs 名称. Index 99 passes both 读取黑名单, which takes no user, and
  // 读取联系人, which does not check its target.
  const ValidationCase cases[] = {
      {R"({"操作":"写入联系人","用户索引":1,"目标用户":10})",
       {R"(▲任务[1][目标用户]["目标用户超过组人数",{"操作":"写入联系人",)" + e + R"(,"用户索引":1,"目标用户":10}])"}},
      {R"({"操作":"写入好友申请聊天","用户索引":-1,"目标用户":10})",
       {R"(▲任务[1][用户索引]["用户索引不能为负",{"操作":"写入好友申请聊天",)" + e + R"(,"用户索引":-1,"目标用户":10}])"}},
      {R"({"操作":"查询好友申请"})", {R"(▲任务[1][编码]["需要为联系人申请编码填写编码",{"操作":"查询好友申请",)" + e + "}]"}},
      {R"({"操作":"增加黑名单"})", {R"(▲任务[1][名称]["需要为黑名单填写名称",{"操作":"增加黑名单",)" + e + "}]"}},
      {R"({"操作":"读取黑名单","用户索引":99})", {}},
      {R"({"操作":"读取联系人","用户索引":9,"目标用户":99})", {}},
      // A number read back stands in for "编码"; only a type that answers one may give it.
      {R"({"操作":"查询好友申请","编码来自":"写入好友申请"})", {}},
      {R"({"操作":"查询好友申请","编码来自":"应答测试"})",
       {R"(▲任务[1][编码来自]["编码来自的任务类型不给编码",{"操作":"查询好友申请",)" + e + R"(,"编码来自":"应答测试"}])"}},
  };
  for (const auto& c : cases) CheckValidation(c);
}

// "编码来自": the number the thread's last entry of that type was answered,
// so that a scenario names its own records without knowing their numbers.
TEST(ContactTasks, NumbersReadBackStandInForTheEntrysNumber) {
  TaskHarness h;
  // Validates the entry first, then runs it on the program's loops and returns whether it
  // succeeded.
  const auto run = [&](const std::string& entry) {
    const auto p = TaskHarness::Entry(entry);
    EXPECT_TRUE(h.f.test.ReadParam({p})) << entry;
    return h.f.OnLoop(h.f.test.FuncRunTask(*h.thread, p));
  };
  // No entry of that type has been answered yet on this thread, so this fails before any request
  // goes out.
  EXPECT_FALSE(run(R"({"操作":"查询好友申请","编码来自":"写入好友申请"})"));
  EXPECT_EQ(h.Lines(), std::vector<std::string>{"▲|0|没有编码来自[写入好友申请]"});
  EXPECT_TRUE(h.Requests().empty());

  // The write's answer, 41, is the number later entries read back. The query is scripted to return
  // the same Id.
  h.f.server.OnType("WriteContactRequest", Data("41"));
  h.f.server.OnType("ReadContactRequest", Data(R"({"Id":41})"));
  EXPECT_TRUE(run(R"({"操作":"写入好友申请","用户索引":1,"目标用户":2})"));
  EXPECT_TRUE(run(R"({"操作":"查询好友申请","编码来自":"写入好友申请"})"));
  // A write given 编码来自 takes 41 as its 编码. It therefore goes out in numbered form, with id and
  // state and no user addresses.
  EXPECT_TRUE(run(R"({"操作":"写入好友申请","编码来自":"写入好友申请","状态":1})"));
  const auto sent = h.Requests();
  ASSERT_EQ(sent.size(), 3u);
  // sent[0] is the first write. The query and the second write both carry 41.
  EXPECT_EQ(sent[1], (Sent{"ReadContactRequest", R"({"id":41})"}));
  EXPECT_EQ(sent[2], (Sent{"WriteContactRequest", R"({"id":41,"state":1,"time":T})"}));
}

}  // namespace
