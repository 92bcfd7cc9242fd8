/*
 * Drives the user tasks 应答测试, 修改用户 and 读取用户版本 through the testsupport harness. It checks the
 * requests each task sends, the lines it logs and whether it succeeds. Table cases go through
 * CheckRun and CheckValidation. The other tests build a TaskHarness or ProgramFixture, script the
 * server's answer per request type with OnType, run one entry and read the stored user back.
 */
#include <gtest/gtest.h>

#include "im/task_cases.h"

namespace {

using namespace testsupport;

TEST(UserTasks, RunsSendAndLogWhatTheyShould) {
  // Each case gives the entry, the requests expected in order as type and body, and the expected
  // log lines. Where present, it also gives whether the run should succeed and the server's
  // scripted answers by type. A refused answer yields two ▲ lines and a false result. In the
  // 读取用户版本 case whose server data has a lower-case useraddr and only two versions, the logged
  // record still has UserAddr filled and every other version at 0.
  const RunCase cases[] = {
      {R"({"操作":"应答测试"})", {{"Ping", "{}"}}, {}},
      {R"({"操作":"应答测试"})",
       {{"Ping", "{}"}},
       {"▲|0|请求失败，失败应答[test_model][no] - {Ping {}}", "▲|0|应答失败"},
       false,
       {{"Ping", Refused()}}},
      {R"({"操作":"修改用户","用户索引":1,"名称":"Alice","动态":["#Thread#"]})",
       {{"WriteUser", R"({"addr":"U1","nickname":"Alice","ed_puk":"E1","cur_puk":"C1","time":T})"}},
       {"|0|修改用户[1][U1]"},
       true,
       {{"WriteUser", Data("7")}}},
      {R"({"操作":"修改用户","用户索引":2,"动态":["x","#Team#"]})",
       {{"WriteUser", R"({"addr":"U2","nickname":"x0","ed_puk":"E2","cur_puk":"C2","time":T})"}},
       {"|0|修改用户[2][U2]"}},
      {R"({"操作":"修改用户","用户索引":3})",
       {{"WriteUser", R"({"addr":"U3","nickname":"Test0003","ed_puk":"E3","cur_puk":"C3","time":T})"}},
       {"|0|修改用户[3][U3]"}},
      {R"({"操作":"读取用户版本","用户索引":0})",
       {{"ReadUserVersion", R"({"user_addr":"U0"})"}},
       {"|0|读取用户版本[0]null"}},
      {R"({"操作":"读取用户版本","用户索引":0})",
       {{"ReadUserVersion", R"({"user_addr":"U0"})"}},
       {R"(|0|读取用户版本[0]{"Id":1,"UserAddr":"U0","ContactVer":2,"ContactRequestVer":0,"DeviceVer":0,)"
        R"("FavoriteVer":0,"FavoriteTypeVer":0,"CTime":0,"UTime":0})"},
       true,
       {{"ReadUserVersion", Data(R"({"Id":1,"useraddr":"U0","ContactVer":2})")}}},
      {R"({"操作":"读取用户版本","用户索引":0})",
       {{"ReadUserVersion", R"({"user_addr":"U0"})"}},
       {"▲|0|请求失败，失败应答[test_model][no] - {ReadUserVersion {\"user_addr\":\"U0\"}}", "▲|0|读取用户版本失败"},
       false,
       {{"ReadUserVersion", Refused()}}},
  };
  for (const auto& c : cases) CheckRun(c);
}

TEST(UserTasks, ModifyUserKeepsTheServersVersionPlusOne) {
  TaskHarness h;
  h.f.server.OnType("WriteUser", Data("7"));
  ASSERT_TRUE(h.Run(R"({"操作":"修改用户","用户索引":4,"名称":"Bob"})"));
  const auto user = h.f.test.resource.User(4);
  EXPECT_EQ(user->Nickname, "Bob");
  // The server answered 7 to the write, so the stored version becomes 7 + 1 = 8.
  EXPECT_EQ(user->Version, 8);
  EXPECT_EQ(user->EDPuk, "E4") << "nothing else changes";
}

TEST(UserTasks, FailedModifyKeepsTheNewNicknameButNotAVersion) {
  TaskHarness h;
  h.f.server.OnType("WriteUser", Refused());
  EXPECT_FALSE(h.Run(R"({"操作":"修改用户","用户索引":4,"名称":"Bob"})"));
  const auto user = h.f.test.resource.User(4);
  EXPECT_EQ(user->Nickname, "Bob");
  // With the write refused, the nickname is still set on the stored user, the version keeps its
  // starting value of 1, and the failure is the last log line.
  EXPECT_EQ(user->Version, 1);
  EXPECT_EQ(h.Lines().back(), "▲|0|修改用户失败");
}

TEST(UserTasks, NicknameOfTheStoreSlotHasAtLeastFourDigits) {
  auto rule = TaskHarness::rule();
  rule.TeamCount = 3;
  ProgramFixture f(rule);
  auto u = std::make_shared<im::UserInfo_st>();
  u->UserAddr = "A";
  f.test.resource.SetUser(23, u);
  auto thread = f.Thread(2);
  const auto p = TaskHarness::Entry(R"({"操作":"修改用户","用户索引":3})");
  // Thread 2 with user index 3 reaches store slot 23, where the user was placed. With no name
  // given, the nickname is Test followed by the slot padded to four digits, so 23 becomes
  // Test0023.
  ASSERT_TRUE(f.OnLoop(f.test.Find("修改用户")->Run(*thread, p)));
  EXPECT_EQ(f.test.resource.User(23)->Nickname, "Test0023");
}

TEST(UserTasks, EmptySlotFailsWithItsMessage) {
  TaskHarness h(2);
  EXPECT_FALSE(h.Run(R"({"操作":"读取用户版本","用户索引":5})"));
  // An empty slot stops the task before any request goes out, leaving only the 没有获取用户 line with
  // the index.
  EXPECT_TRUE(h.Requests().empty());
  EXPECT_EQ(h.Lines(), std::vector<std::string>{"▲|0|没有获取用户5"});
}

// A ping concerns the server alone; on a team with no users a lookup would
// fail it with "没有获取用户".
TEST(UserTasks, TypesWithoutAUserRunOnAnEmptyTeam) {
  const RunCase cases[] = {
      {R"({"操作":"应答测试","用户索引":1})", {{"Ping", "{}"}}, {}},
  };
  for (const auto& c : cases) CheckRun(c, 0);
}

TEST(UserTasks, ValidationChecksTheUserIndex) {
  // Index 9 passes and 10 fails with 用户索引超过组人数, so the validated team holds indexes 0 to 9. A
  // negative index fails 读取用户版本 but not 应答测试, which needs no user. The error line echoes the entry
  // with every unset field at its default.
  const ValidationCase cases[] = {
      {R"({"操作":"应答测试","用户索引":-4})", {}},
      {R"({"操作":"修改用户","用户索引":9})", {}},
      {R"({"操作":"修改用户","用户索引":10})",
       {R"(▲任务[1][用户索引]["用户索引超过组人数",{"操作":"修改用户","名称":"","数量":0,"时间":0,"动态":[],"并发":0,"用户索引":10}])"}},
      {R"({"操作":"读取用户版本","用户索引":-1})",
       {R"(▲任务[1][用户索引]["用户索引不能为负",{"操作":"读取用户版本","名称":"","数量":0,"时间":0,"动态":[],"并发":0,"用户索引":-1}])"}},
  };
  for (const auto& c : cases) CheckValidation(c);
}

}  // namespace
