// The program front: validation of the task list, the registry, and the user
// and group slots of a run thread.
#include <gtest/gtest.h>

#include "im/front_fixture.h"

namespace {

using testsupport::ProgramFixture;

// Builds an entry with only its type set. Every other field keeps TaskParam_st's defaults, which
// validation echoes as zeros and empty strings.
im::TaskParam_st entry(const std::string& type) {
  im::TaskParam_st p;
  p.TaskType = type;
  return p;
}

TEST(Front, UnknownTaskTypeStopsValidation) {
  ProgramFixture f;
  auto sleep = entry("睡眠");
  sleep.Time = 0.1f;
  // Validation stops at the first unknown type, so the trailing sleep is never checked. The
  // sleep's time is set because a zero time fails validation.
  EXPECT_FALSE(f.test.ReadParam({sleep, entry("没有这个"), sleep}));
  EXPECT_FALSE(f.test.ReadParam({entry("")}));
  // Params holds the one sleep accepted before the first unknown entry. The call whose only entry
  // is empty adds nothing.
  EXPECT_EQ(f.test.Params.size(), 1u) << "entries before the unknown one were accepted";
  // Entries are named by their number in the list; a near miss gets the nearest names.
  EXPECT_FALSE(f.test.ReadParam({sleep, entry("发送单聊消")}));
  EXPECT_EQ(f.LogLines(),
            (std::vector<std::string>{R"(▲任务[2][操作]["测试失败，未知任务类型","没有这个"])",
                                      R"(▲任务[1][操作]["测试失败，未知任务类型",""])",
                                      R"(▲任务[2][操作]["测试失败，未知任务类型","发送单聊消","最接近的任务类型",["发送单聊消息","发送群聊消息"]])"}));
}

TEST(Front, FlowValidationMessagesCarryTheEntry) {
  struct Case {
    im::TaskParam_st param;
    const char* line;
  };
  // Loop start needs both a name and a positive count. Loop end rejects a negative count, though
  // it takes a missing one, as the check after the loop shows.
  auto loopWithoutName = entry("循环开始");
  loopWithoutName.Count = 2;
  auto loopWithoutCount = entry("循环开始");
  loopWithoutCount.Name = "L";
  auto endWithNegativeCount = entry("循环结束");
  endWithNegativeCount.Name = "L";
  endWithNegativeCount.Count = -1;
  auto sleepWithUser = entry("睡眠");
  sleepWithUser.UserIndex = 2;
  // The sleep fails on its zero time even with a user index set. Its echoed entry adds 用户索引 only
  // because that field was given.
  const Case cases[] = {
      {loopWithoutName,
       R"(▲任务[1][名称]["指令循环开始的名称不存在",{"操作":"循环开始","名称":"","数量":2,"时间":0,"动态":[],"并发":0}])"},
      {loopWithoutCount,
       R"(▲任务[1][数量]["指令循环开始的数量不正确",{"操作":"循环开始","名称":"L","数量":0,"时间":0,"动态":[],"并发":0}])"},
      {endWithNegativeCount,
       R"(▲任务[1][数量]["指令循环开始的数量不正确",{"操作":"循环结束","名称":"L","数量":-1,"时间":0,"动态":[],"并发":0}])"},
      {sleepWithUser,
       R"(▲任务[1][时间]["指令睡眠的时间不正确",{"操作":"睡眠","名称":"","数量":0,"时间":0,"动态":[],"并发":0,"用户索引":2}])"},
  };
  for (const auto& c : cases) {
    // A fresh fixture per case keeps each log to the one line that case writes.
    ProgramFixture f;
    EXPECT_FALSE(f.test.ReadParam({c.param}));
    EXPECT_EQ(f.LogLines(), std::vector<std::string>{c.line});
  }
  ProgramFixture f;
  auto endWithoutCount = entry("循环结束");
  endWithoutCount.Name = "L";
  EXPECT_TRUE(f.test.ReadParam({endWithoutCount}));
}

TEST(Front, UserSlotsFollowTheTeamLayout) {
  auto rule = ProgramFixture::DefaultRule();
  rule.TeamCount = 2;
  ProgramFixture f(rule);
  auto team1 = f.Thread(1);
  auto u = std::make_shared<im::UserInfo_st>();
  u->UserAddr = "a";
  team1->SetUserInfo(2, u);
  // The slot is the team times the member count plus the index: 1×10+2 gives 12.
  EXPECT_EQ(f.test.resource.User(12), u) << "user 2 of team 1 lives in slot 12";
  EXPECT_EQ(team1->FindUserInfo(2), u);
  // Team 0's user 2 maps to slot 2, which is still empty.
  EXPECT_EQ(f.Thread(0)->FindUserInfo(2), nullptr);
  EXPECT_FALSE(team1->IsStop());
}

TEST(Front, SlotFailuresStopTheThread) {
  struct Case {
    const char* line;
    std::function<void(im::Task_cl&)> act;
  } cases[] = {
      {"▲|0|没有获取用户3", [](im::Task_cl& t) { EXPECT_FALSE(t.GetUserInfo(3)); }},
      {"▲|0|用户索引不正确", [](im::Task_cl& t) { EXPECT_FALSE(t.GetUserInfo(-1)); }},
      {"▲|0|用户索引不正确", [](im::Task_cl& t) { EXPECT_FALSE(t.FindUserInfo(10)); }},
      {"▲|0|用户索引不正确", [](im::Task_cl& t) { t.SetUserInfo(10, std::make_shared<im::UserInfo_st>()); }},
      {"▲|0|没有获取群", [](im::Task_cl& t) { EXPECT_FALSE(t.GetGroupInfo()); }},
      {"▲|0|群已经解散",
       [](im::Task_cl& t) {
         // The second field is the state. State 1 logs the group as dissolved and stops the
         // thread, yet the record still comes back. State 7 is reported as abnormal in the same
         // way.
         t.SetGroupInfo(std::make_shared<im::GroupInfo_st>(im::GroupInfo_st{"g", 1, 0}));
         EXPECT_TRUE(t.GetGroupInfo()) << "the record still comes back";
       }},
      {R"(▲|0|["群状态异常",7])",
       [](im::Task_cl& t) {
         t.SetGroupInfo(std::make_shared<im::GroupInfo_st>(im::GroupInfo_st{"g", 7, 0}));
         EXPECT_TRUE(t.GetGroupInfo());
       }},
  };
  // Each failing access logs exactly one line and stops its thread.
  for (const auto& c : cases) {
    ProgramFixture f;
    auto thread = f.Thread();
    c.act(*thread);
    EXPECT_TRUE(thread->IsStop()) << c.line;
    EXPECT_EQ(f.LogLines(), std::vector<std::string>{c.line});
  }
  ProgramFixture f;
  auto thread = f.Thread();
  thread->SetGroupInfo(std::make_shared<im::GroupInfo_st>(im::GroupInfo_st{"g", 0, 0}));
  EXPECT_TRUE(thread->GetGroupInfo());
  // State 0 passes without a line. FindUserInfo on an empty slot within range returns null
  // quietly, unlike GetUserInfo, which logs and stops.
  EXPECT_FALSE(thread->FindUserInfo(3));
  EXPECT_FALSE(thread->IsStop()) << "an empty slot found without a message stops nothing";
}

}  // namespace
