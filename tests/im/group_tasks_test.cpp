/*
 * Checks each group task by running one entry through TaskHarness against a fake server with
 * canned replies. Each run is compared on the requests sent (with times shown as T), the log
 * lines, whether the run thread stopped, and the team's group slot. A RunCase holds the entry, the
 * expected requests and lines, the expected result and the replies. CheckCreatingRun installs the
 * replies, runs, and swaps the random address of a new group for A so that expected text can be
 * fixed. The builders below produce payloads and log rows in the form the code writes them.
 * Validation messages are checked separately through CheckValidation.
 */
#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include "im/task_cases.h"

namespace {

using namespace testsupport;

// The defaulted fields of an entry as a validation message echoes them, spliced after 操作 in the
// expected messages; a given 名称 appears before them instead.
const char* kEmptyEntry = R"("名称":"","数量":0,"时间":0,"动态":[],"并发":0)";

// A member of "AddGroup" or "AddGroupUser" as sent.
std::string Member(int user, int role, const std::string& group = "A") {
  // User index n appears as address Un and nickname nn; the cases use role 0 for the creator and 2
  // for everyone else, so Member(1, 2, "G") is user U1 joining group G.
  const std::string u = std::to_string(user);
  return R"({"group_addr":")" + group + R"(","user_addr":"U)" + u + R"(","nickname":"n)" + u +
         R"(","avatar_id":0,"avatar_url":"","content":"","role":)" + std::to_string(role) +
         R"(,"permission":0,"msg_min_id":0,"disturb":0})";
}

// "AddGroup" of group A named `name` with these members.
std::string AddGroup(const std::string& name, const std::string& members) {
  // Every field except the name and the member list is fixed, with max_user_cnt 9999 and the time
  // shown as T.
  return R"({"addr":"A","name":")" + name +
         R"(","head_url":"","introduction":"","content":"","domain":"","g_type":0,"config":0,"max_user_cnt":9999,)"
         R"("msg_visible_range":0,"vip_level":0,"conf_member_protection":0,"conf_group_membership_restriction":0,)"
         R"("conf_full_site_no_speaking":0,"conf_modify_head_nickname":0,"conf_new_member_history":0,)"
         R"("pinned_msg_list":"","group_user":{"group_addr":"A","group_user":[)" +
         members + R"(],"remove_join":false},"time":T})";
}

// Rows of a reply as the log writes them.
std::string GroupUserRow(int id, const std::string& user) {
  // Fields a reply leaves out are logged with zero or empty values, so a reply row holding only
  // Id, addresses, InGroup and Role is still logged in full.
  return R"({"Id":)" + std::to_string(id) + R"(,"GroupAddr":"G","UserAddr":")" + user +
         R"(","Nickname":"","AvatarId":0,"AvatarUrl":"","Content":"","InGroup":1,"Role":2,"Permission":0,)"
         R"("MsgMinId":0,"Disturb":0,"Version":0,"CTime":0,"UTime":0})";
}
// The same holds for a join request row, where only the Id and the sender vary.
std::string JoinRequestRow(int id, const std::string& from) {
  return R"({"Id":)" + std::to_string(id) + R"(,"GroupAddr":"G","FromAddr":")" + from +
         R"(","Content":"","State":0,"Version":0,"CTime":0,"UTime":0})";
}

// The address of a new group in an "AddGroup" payload.
std::string NewAddress(const std::string& data) {
  std::smatch m;
  // A payload without an address fails the test here, and the empty result lets the caller go on
  // comparing.
  EXPECT_TRUE(std::regex_search(data, m, std::regex(R"re("addr":"([^"]*)")re"))) << data;
  return m.empty() ? "" : m[1].str();
}

std::string Refusal(const std::string& type, const std::string& data) {
  // The line logged when the fake server refuses a request, with the request type and its payload.
  return "▲|0|请求失败，失败应答[test_model][no] - {" + type + " " + data + "}";
}

// A run that may create a group: its random address is checked and then
// shown as A in what was sent and logged. The address, or "" when nothing
// was created.
std::string CheckCreatingRun(const RunCase& c, TaskHarness& h) {
  // Each failure below is tagged with the entry that caused it.
  SCOPED_TRACE(c.entry);
  // Replies are installed before the run so that its first request already receives them.
  for (const auto& [type, reply] : c.replies) h.f.server.OnType(type, reply);
  EXPECT_EQ(h.Run(c.entry), c.ok);
  auto sent = h.Requests();
  auto lines = h.Lines();
  std::string addr;
  // Only a run whose first request is AddGroup has an address to hide; otherwise the sent and
  // logged text is compared unchanged.
  if (!sent.empty() && sent[0].type == "AddGroup") {
    addr = NewAddress(sent[0].data);
    EXPECT_TRUE(std::regex_match(addr, std::regex("[a-zA-Z0-9]{32}"))) << addr;
    // Once the address has matched 32 letters or digits, it can serve as a regex without escaping,
    // and each copy becomes A, so a created payload then equals AddGroup("Room", ...).
    const std::regex address(addr);
    for (auto& s : sent) s.data = std::regex_replace(s.data, address, "A");
    for (auto& line : lines) line = std::regex_replace(line, address, "A");
  }
  EXPECT_EQ(sent, c.sent);
  EXPECT_EQ(lines, c.lines);
  return addr;
}

void ExpectGroup(const TaskHarness& h, const im::GroupInfo_st& want, std::size_t slot = 0) {
  const im::GroupPtr group = h.f.test.resource.Group(slot);
  // A failed ASSERT ends only this helper, so the calling loop goes on to the next case.
  ASSERT_TRUE(group);
  EXPECT_EQ(group->GroupAddr, want.GroupAddr);
  EXPECT_EQ(group->Status, want.Status);
  EXPECT_EQ(group->Version, want.Version);
}

TEST(GroupTasks, CreateGroupListsTheCreatorFirstAndReplacesTheSlot) {
  struct Case {
    RunCase run;
    std::int64_t version;  // of the stored record
  } cases[] = {
      {{R"({"操作":"创建群","用户索引":0,"用户集":[1,2],"名称":"Room"})",
        {{"AddGroup", AddGroup("Room", Member(0, 0) + "," + Member(1, 2) + "," + Member(2, 2))}},
        {"|0|创建群"},
        true,
        {{"AddGroup", Data(R"({"member_ver":4,"version":7})")}}},
       7},
      // The creator listed again among the members owns both times.
      {{R"({"操作":"创建群","用户索引":0,"用户集":[0],"名称":"Room"})",
        {{"AddGroup", AddGroup("Room", Member(0, 0) + "," + Member(0, 0))}},
        {"|0|创建群"}},
       0},
      {{R"({"操作":"创建群","用户索引":3,"名称":"Solo"})",
        {{"AddGroup", AddGroup("Solo", Member(3, 0))}},
        {"|0|创建群"},
        true,
        {{"AddGroup", Data(R"({"version":2})")}}},
       2},
  };
  // Each case starts from a stored group old with status 1; a successful creation replaces it with
  // the new address, status 0 and the reply's version, or 0 when no reply is set as in the second
  // case, and the thread runs on.
  for (const auto& c : cases) {
    TaskHarness h;
    h.SetGroup("old", 1);
    const std::string addr = CheckCreatingRun(c.run, h);
    ExpectGroup(h, {addr, 0, c.version});
    EXPECT_FALSE(h.thread->IsStop());
  }
}

TEST(GroupTasks, FailedCreationKeepsTheEarlierGroup) {
  const RunCase cases[] = {
      {R"({"操作":"创建群","用户索引":0,"用户集":[1],"名称":"Room"})",
       {{"AddGroup", AddGroup("Room", Member(0, 0) + "," + Member(1, 2))}},
       {"|0|创建群", Refusal("AddGroup", AddGroup("Room", Member(0, 0) + "," + Member(1, 2)))},
       false,
       {{"AddGroup", Refused()}}},
      // Every member is looked up before anything is posted.
      {R"({"操作":"创建群","用户索引":0,"用户集":[1,5,2],"名称":"Room"})", {}, {"|0|创建群", "▲|0|没有获取用户5"}, false},
      {R"({"操作":"创建群","用户索引":4,"用户集":[1],"名称":"Room"})", {}, {"|0|创建群", "▲|0|没有获取用户4"}, false},
  };
  for (const auto& c : cases) {
    // h(3) stores users 0 to 2, so users 4 and 5 are missing; each failure keeps old with status 0
    // and version 1, and stops the thread.
    TaskHarness h(3);
    h.SetGroup("old");
    CheckCreatingRun(c, h);
    ExpectGroup(h, {"old", 0, 1});
    EXPECT_TRUE(h.thread->IsStop());
  }
}

TEST(GroupTasks, GetGroupCreatesOneNamedAfterTheTeamWhenTheSlotIsEmpty) {
  auto rule = TaskHarness::rule();
  rule.TeamCount = 4;
  // A team 3 thread whose user 1 lives in store slot 31.
  ProgramFixture f(rule);
  auto u = std::make_shared<im::UserInfo_st>();
  u->UserAddr = "U1";
  u->Nickname = "n1";
  f.test.resource.SetUser(31, u);
  // The reply carries version 3, which the new group must take.
  f.server.OnType("AddGroup", Data(R"({"version":3})"));
  const auto p = TaskHarness::Entry(R"({"操作":"获取群","用户索引":1})");
  const im::TaskFunc_st* func = f.test.Find(p.TaskType);
  // The test stops here if no task is found for the entry's type.
  ASSERT_TRUE(func);
  ASSERT_TRUE(f.test.ReadParam({p}));
  EXPECT_TRUE(f.OnLoop(func->Run(*f.Thread(3), p)));

  const auto sent = SentRequests(f.server);
  ASSERT_EQ(sent.size(), 1u);
  const std::string addr = NewAddress(sent[0].data);
  // The new group is named after team 3 and holds only user 1, as owner with role 0.
  EXPECT_EQ(std::regex_replace(sent[0].data, std::regex(addr), "A"), AddGroup("Test3", Member(1, 0)));
  EXPECT_EQ(f.LogLines(), std::vector<std::string>{"|3|创建群"});
  // Group slots are per team, so team 3's group sits in slot 3.
  const im::GroupPtr group = f.test.resource.Group(3);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->GroupAddr, addr);
  EXPECT_EQ(group->Version, 3);
  EXPECT_FALSE(f.test.resource.Group(0)) << "other teams' slots stay empty";
}

TEST(GroupTasks, GetGroupRefreshesAStoredGroupWithoutComplaint) {
  // Every case runs the same entry; only the stored status and the reply differ.
  const char* entry = R"({"操作":"获取群","用户索引":1})";
  struct Case {
    std::int64_t status;  // in the slot before the run
    RunCase run;
    im::GroupInfo_st after;
  } cases[] = {
      {0,
       {entry,
        {{"ReadGroup", R"({"addr":"G"})"}},
        {"|0|获取群"},
        true,
        {{"ReadGroup", Data(R"({"Addr":"G","Status":1,"Version":9})")}}},
       {"G", 1, 9}},
      // The slot is read without the dissolution message, and the server's
      // word brings the group back.
      {1,
       {entry,
        {{"ReadGroup", R"({"addr":"G"})"}},
        {"|0|获取群"},
        true,
        {{"ReadGroup", Data(R"({"Status":0,"Version":4})")}}},
       {"G", 0, 4}},
      {7,
       {entry,
        {{"ReadGroup", R"({"addr":"G"})"}},
        {"|0|获取群", Refusal("ReadGroup", R"({"addr":"G"})")},
        false,
        {{"ReadGroup", Refused()}}},
       {"G", 7, 1}},
  };
  for (const auto& c : cases) {
    TaskHarness h;
    // Each case stores G with the given status and version 1; the reply's status and version
    // replace them, a reply without Addr keeps G, and a refused read leaves G, 7, 1.
    h.SetGroup("G", c.status);
    const im::GroupPtr before = h.f.test.resource.Group(0);
    CheckRun(c.run, h);
    ExpectGroup(h, c.after);
    // before still shows what was stored before the run, so a refresh must have put a new record
    // in the slot rather than editing this one.
    EXPECT_EQ(before->Status, c.status) << "a stored record is never changed in place";
    EXPECT_EQ(before->Version, 1);
  }
}

TEST(GroupTasks, GetGroupWithoutItsUserCreatesNothing) {
  TaskHarness h(0);
  // No users are stored, so the creation is logged and then stops at user 2 with nothing posted.
  CheckCreatingRun({R"({"操作":"获取群","用户索引":2})", {}, {"|0|创建群", "▲|0|没有获取用户2"}, false}, h);
  EXPECT_FALSE(h.f.test.resource.Group(0));
}

TEST(GroupTasks, RunsSendAndLogWhatTheyShould) {
  // The tail that every ModifyGroup payload ends with, whatever fields come before it.
  const std::string noStatus = R"("msg_visible_range":null,"time":T})";
  // Rows without a result or replies expect success; among them, a null reply logs null, an empty
  // member lookup logs [], and a join request without 内容 or 状态 sends nulls. Also, 移除 given even as
  // "no" sends remove_join true, an empty 用户集 still posts an empty list, a missing 版本 sends 0, and
  // removed members keep the listed order.
  const RunCase cases[] = {
      {R"({"操作":"读取群版本"})",
       {{"ReadGroupVersion", R"({"group_addr":"G"})"}},
       {R"(|0|读取群版本 - {"Id":2,"GroupAddr":"G","JoinVer":3,"MemberVer":4,"CTime":0,"UTime":0})"},
       true,
       {{"ReadGroupVersion", Data(R"({"Id":2,"GroupAddr":"G","JoinVer":3,"MemberVer":4})")}}},
      {R"({"操作":"读取群版本"})", {{"ReadGroupVersion", R"({"group_addr":"G"})"}}, {"|0|读取群版本 - null"}},
      {R"({"操作":"读取群版本"})",
       {{"ReadGroupVersion", R"({"group_addr":"G"})"}},
       {Refusal("ReadGroupVersion", R"({"group_addr":"G"})"), "▲|0|读取群版本失败"},
       false,
       {{"ReadGroupVersion", Refused()}}},
      // Without "状态" the status 0 goes out; only a negative one is left out.
      {R"({"操作":"修改群","名称":"N"})",
       {{"ModifyGroup", R"({"addr":"G","name":"N","status":0,)" + noStatus}},
       {"|0|修改群[G]"}},
      {R"({"操作":"修改群","名称":"N","状态":-1})",
       {{"ModifyGroup", R"({"addr":"G","name":"N",)" + noStatus}},
       {"|0|修改群[G]"}},
      {R"({"操作":"修改群","名称":"N","内容":"c","最大":50,"状态":1})",
       {{"ModifyGroup", R"({"addr":"G","name":"N","content":"c","max_user_cnt":50,"status":1,)" + noStatus}},
       {"|0|修改群[G]"}},
      {R"({"操作":"修改群","状态":-1})",
       {{"ModifyGroup", R"({"addr":"G",)" + noStatus}},
       {Refusal("ModifyGroup", R"({"addr":"G","msg_visible_range":null,"time":T})"), "▲|0|修改群失败"},
       false,
       {{"ModifyGroup", Refused()}}},
      {R"({"操作":"增加群成员","用户集":[1,2]})",
       {{"AddGroupUser",
         R"({"group_addr":"G","group_user":[)" + Member(1, 2, "G") + "," + Member(2, 2, "G") + R"(],"remove_join":false})"}},
       {"|0|增加群成员[G]"}},
      {R"({"操作":"增加群成员","用户集":[0],"移除":"no"})",
       {{"AddGroupUser", R"({"group_addr":"G","group_user":[)" + Member(0, 2, "G") + R"(],"remove_join":true})"}},
       {"|0|增加群成员[G]"}},
      {R"({"操作":"增加群成员"})",
       {{"AddGroupUser", R"({"group_addr":"G","group_user":[],"remove_join":false})"}},
       {Refusal("AddGroupUser", R"({"group_addr":"G","group_user":[],"remove_join":false})"), "▲|0|增加群成员失败"},
       false,
       {{"AddGroupUser", Refused()}}},
      {R"({"操作":"读取群成员","版本":5})",
       {{"ReadGroupUser", R"({"group_addr":"G","version":5})"}},
       {"|0|读取群成员[G]" + GroupUserRow(1, "U1"), "|0|读取群成员[G]" + GroupUserRow(2, "U2")},
       true,
       {{"ReadGroupUser", Data(R"([{"Id":1,"GroupAddr":"G","UserAddr":"U1","InGroup":1,"Role":2},)"
                               R"({"Id":2,"GroupAddr":"G","UserAddr":"U2","InGroup":1,"Role":2}])")}}},
      {R"({"操作":"读取群成员"})",
       {{"ReadGroupUser", R"({"group_addr":"G","version":0})"}},
       {Refusal("ReadGroupUser", R"({"group_addr":"G","version":0})"), "▲|0|读取群成员失败"},
       false,
       {{"ReadGroupUser", Refused()}}},
      {R"({"操作":"查询群成员","用户索引":2,"版本":5})",
       {{"ReadGroupUser", R"({"group_addr":"G","user_addr":"U2"})"}},
       {"|0|查询群成员[" + GroupUserRow(1, "U2") + "]"},
       true,
       {{"ReadGroupUser", Data(R"([{"Id":1,"GroupAddr":"G","UserAddr":"U2","InGroup":1,"Role":2}])")}}},
      {R"({"操作":"查询群成员","用户索引":2})", {{"ReadGroupUser", R"({"group_addr":"G","user_addr":"U2"})"}}, {"|0|查询群成员[]"}},
      {R"({"操作":"查询群成员","用户索引":2})",
       {{"ReadGroupUser", R"({"group_addr":"G","user_addr":"U2"})"}},
       {Refusal("ReadGroupUser", R"({"group_addr":"G","user_addr":"U2"})"), "▲|0|查询群成员失败"},
       false,
       {{"ReadGroupUser", Refused()}}},
      {R"({"操作":"删除群成员","用户集":[3,1]})",
       {{"RemoveGroupUser", R"({"group_addr":"G","user_addrs":["U3","U1"]})"}},
       {"|0|删除群成员[G]"}},
      {R"({"操作":"删除群成员","用户集":[3]})",
       {{"RemoveGroupUser", R"({"group_addr":"G","user_addrs":["U3"]})"}},
       {Refusal("RemoveGroupUser", R"({"group_addr":"G","user_addrs":["U3"]})"), "▲|0|删除群成员失败"},
       false,
       {{"RemoveGroupUser", Refused()}}},
      {R"({"操作":"修改群成员","用户索引":2,"名称":"nick","内容":"c"})",
       {{"ModifyGroupUser", R"({"group_addr":"G","user_addr":"U2","nickname":"nick","content":"c"})"}},
       {"|0|修改群成员[G][U2]"}},
      {R"({"操作":"修改群成员","用户索引":2})",
       {{"ModifyGroupUser", R"({"group_addr":"G","user_addr":"U2"})"}},
       {Refusal("ModifyGroupUser", R"({"group_addr":"G","user_addr":"U2"})"), "▲|0|修改群成员失败"},
       false,
       {{"ModifyGroupUser", Refused()}}},
      {R"({"操作":"查询入群申请","用户索引":3})",
       {{"ReadGroupJoinRequest", R"({"group_addr":"G","user_addr":"U3"})"}},
       {"|0|查询入群申请[3]" + JoinRequestRow(6, "U3")},
       true,
       {{"ReadGroupJoinRequest", Data(R"({"Id":6,"GroupAddr":"G","FromAddr":"U3"})")}}},
      {R"({"操作":"查询入群申请","用户索引":3})",
       {{"ReadGroupJoinRequest", R"({"group_addr":"G","user_addr":"U3"})"}},
       {Refusal("ReadGroupJoinRequest", R"({"group_addr":"G","user_addr":"U3"})"), "▲|0|查询入群申请失败"},
       false,
       {{"ReadGroupJoinRequest", Refused()}}},
      {R"({"操作":"读取入群申请","用户索引":3,"版本":4})",
       {{"ReadGroupJoinRequests", R"({"group_addr":"G","version":4,"count":0})"}},
       {"|0|读取入群申请[3]" + JoinRequestRow(6, "U5"), "|0|读取入群申请[3]" + JoinRequestRow(7, "U6")},
       true,
       {{"ReadGroupJoinRequests", Data(R"([{"Id":6,"GroupAddr":"G","FromAddr":"U5"},)"
                                       R"({"Id":7,"GroupAddr":"G","FromAddr":"U6"}])")}}},
      {R"({"操作":"读取入群申请","用户索引":3})",
       {{"ReadGroupJoinRequests", R"({"group_addr":"G","version":0,"count":0})"}},
       {Refusal("ReadGroupJoinRequests", R"({"group_addr":"G","version":0,"count":0})"), "▲|0|读取入群申请失败"},
       false,
       {{"ReadGroupJoinRequests", Refused()}}},
      {R"({"操作":"写入入群申请","用户索引":3})",
       {{"WriteGroupJoinRequest", R"({"group_addr":"G","FromAddr":"U3","Content":null,"State":null})"}},
       {"|0|写入入群申请[G][3]"}},
      {R"({"操作":"写入入群申请","用户索引":3,"内容":"hi","状态":2})",
       {{"WriteGroupJoinRequest", R"({"group_addr":"G","FromAddr":"U3","Content":"hi","State":2})"}},
       {Refusal("WriteGroupJoinRequest", R"({"group_addr":"G","FromAddr":"U3","Content":"hi","State":2})"),
        "▲|0|写入入群申请失败"},
       false,
       {{"WriteGroupJoinRequest", Refused()}}},
  };
  for (const auto& c : cases) {
    TaskHarness h;
    h.SetGroup("G");
    CheckRun(c, h);
    // The thread stops exactly when the run fails, and no run changes the stored G, status 0,
    // version 1.
    EXPECT_EQ(h.thread->IsStop(), !c.ok) << c.entry;
    ExpectGroup(h, {"G", 0, 1});
  }
}

// The group slot and the users are reached in the order each type names
// them, and the first gap ends the entry before anything is posted. A
// dissolved or abnormal group is still used, but its message stops the thread.
TEST(GroupTasks, SlotProblemsAreReportedAndStopTheThread) {
  // users is the harness's stored user count, so only users 0 to users-1 exist; with status unset
  // no group is stored, otherwise G with that status.
  struct Case {
    int users;
    std::optional<std::int64_t> status;  // none: an empty group slot
    RunCase run;
  } cases[] = {
      {10, std::nullopt, {R"({"操作":"读取群版本"})", {}, {"▲|0|没有获取群"}, false}},
      {10, std::nullopt, {R"({"操作":"修改群","名称":"N"})", {}, {"▲|0|没有获取群"}, false}},
      {10, std::nullopt, {R"({"操作":"增加群成员","用户集":[1]})", {}, {"▲|0|没有获取群"}, false}},
      {10, std::nullopt, {R"({"操作":"读取群成员"})", {}, {"▲|0|没有获取群"}, false}},
      {10, std::nullopt, {R"({"操作":"查询群成员","用户索引":1})", {}, {"▲|0|没有获取群"}, false}},
      {10, std::nullopt, {R"({"操作":"删除群成员","用户集":[1]})", {}, {"▲|0|没有获取群"}, false}},
      {10, std::nullopt, {R"({"操作":"修改群成员","用户索引":1})", {}, {"▲|0|没有获取群"}, false}},
      {10, std::nullopt, {R"({"操作":"查询入群申请","用户索引":1})", {}, {"▲|0|没有获取群"}, false}},
      {10, std::nullopt, {R"({"操作":"读取入群申请","用户索引":1})", {}, {"▲|0|没有获取群"}, false}},
      {10, std::nullopt, {R"({"操作":"写入入群申请","用户索引":1})", {}, {"▲|0|没有获取群"}, false}},
      // The user comes first: without it the group is not looked at.
      {0, std::nullopt, {R"({"操作":"查询群成员","用户索引":1})", {}, {"▲|0|没有获取用户1"}, false}},
      {0, std::nullopt, {R"({"操作":"读取入群申请","用户索引":4})", {}, {"▲|0|没有获取用户4"}, false}},
      {0, 0, {R"({"操作":"写入入群申请","用户索引":2})", {}, {"▲|0|没有获取用户2"}, false}},
      // The group comes first for member lists; a missing member posts nothing.
      {3, std::nullopt, {R"({"操作":"增加群成员","用户集":[1,5]})", {}, {"▲|0|没有获取群"}, false}},
      {3, 0, {R"({"操作":"增加群成员","用户集":[1,5]})", {}, {"▲|0|没有获取用户5"}, false}},
      {3, 0, {R"({"操作":"删除群成员","用户集":[4,1]})", {}, {"▲|0|没有获取用户4"}, false}},
      {10, 1,
       {R"({"操作":"读取群版本"})",
        {{"ReadGroupVersion", R"({"group_addr":"G"})"}},
        {"▲|0|群已经解散", "|0|读取群版本 - null"}}},
      {10, 7,
       {R"({"操作":"修改群","状态":-1})",
        {{"ModifyGroup", R"({"addr":"G","msg_visible_range":null,"time":T})"}},
        {R"(▲|0|["群状态异常",7])", "|0|修改群[G]"}}},
      {10, -2,
       {R"({"操作":"写入入群申请","用户索引":1})",
        {{"WriteGroupJoinRequest", R"({"group_addr":"G","FromAddr":"U1","Content":null,"State":null})"}},
        {R"(▲|0|["群状态异常",-2])", "|0|写入入群申请[G][1]"}}},
  };
  // Every case stops the thread, including those with status 1, 7 or -2, whose request is still
  // sent after the warning line.
  for (const auto& c : cases) {
    TaskHarness h(c.users);
    if (c.status) h.SetGroup("G", *c.status);
    CheckRun(c.run, h);
    EXPECT_TRUE(h.thread->IsStop()) << c.run.entry;
  }
}

TEST(GroupTasks, ValidationMessages) {
  const std::string e = kEmptyEntry;
  // Each case pairs an entry with the messages validation must log, empty when it passes: index 10
  // already exceeds a team, and negatives are refused. Tasks whose check leaves 用户索引 alone accept
  // any value, such as -4 for 增加群成员 or 99 for 读取群版本.
  const ValidationCase cases[] = {
      {R"({"操作":"创建群","用户集":[1,10],"名称":"R"})",
       {R"(▲任务[1][用户集]["用户集超过组人数",{"操作":"创建群","名称":"R","数量":0,"时间":0,"动态":[],"并发":0,"用户集":[1,10]}])"}},
      // The member list is checked before the name.
      {R"({"操作":"创建群","用户集":[-1]})", {R"(▲任务[1][用户集]["用户集不能为负",{"操作":"创建群",)" + e + R"(,"用户集":[-1]}])"}},
      {R"({"操作":"创建群","用户集":[1]})", {R"(▲任务[1][名称]["创建群的名称为空",{"操作":"创建群",)" + e + R"(,"用户集":[1]}])"}},
      // The creator is checked before the run too.
      {R"({"操作":"创建群","用户索引":10,"名称":"R"})",
       {R"(▲任务[1][用户索引]["用户索引超过组人数",{"操作":"创建群","名称":"R","数量":0,"时间":0,"动态":[],"并发":0,"用户索引":10}])"}},
      {R"({"操作":"增加群成员","用户集":[3,12]})",
       {R"(▲任务[1][用户集]["用户集超过组人数",{"操作":"增加群成员",)" + e + R"(,"用户集":[3,12]}])"}},
      {R"({"操作":"增加群成员","用户索引":-4})", {}},
      {R"({"操作":"删除群成员","用户集":[-2]})", {R"(▲任务[1][用户集]["用户集不能为负",{"操作":"删除群成员",)" + e + R"(,"用户集":[-2]}])"}},
      {R"({"操作":"删除群成员"})", {}},
      {R"({"操作":"获取群","用户索引":10})", {R"(▲任务[1][用户索引]["用户索引超过组人数",{"操作":"获取群",)" + e + R"(,"用户索引":10}])"}},
      {R"({"操作":"查询群成员","用户索引":-1})",
       {R"(▲任务[1][用户索引]["用户索引不能为负",{"操作":"查询群成员",)" + e + R"(,"用户索引":-1}])"}},
      {R"({"操作":"修改群成员","用户索引":10})",
       {R"(▲任务[1][用户索引]["用户索引超过组人数",{"操作":"修改群成员",)" + e + R"(,"用户索引":10}])"}},
      {R"({"操作":"查询入群申请","用户索引":-1})",
       {R"(▲任务[1][用户索引]["用户索引不能为负",{"操作":"查询入群申请",)" + e + R"(,"用户索引":-1}])"}},
      {R"({"操作":"写入入群申请","用户索引":11})",
       {R"(▲任务[1][用户索引]["用户索引超过组人数",{"操作":"写入入群申请",)" + e + R"(,"用户索引":11}])"}},
      {R"({"操作":"读取群版本","用户索引":99})", {}},
      {R"({"操作":"修改群","用户索引":99})", {}},
      {R"({"操作":"读取群成员","用户索引":99})", {}},
      // Its run reads the user before the requests.
      {R"({"操作":"读取入群申请","用户索引":99})",
       {R"(▲任务[1][用户索引]["用户索引超过组人数",{"操作":"读取入群申请",)" + e + R"(,"用户索引":99}])"}},
  };
  // Each case is checked on its own through CheckValidation.
  for (const auto& c : cases) CheckValidation(c);
}

}  // namespace
