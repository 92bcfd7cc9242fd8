/*
 * Runs the message task types through the TaskHarness against the scripted fake server, and checks
 * for each entry the request type and payload sent, the log lines of level 1 and up, and the run's
 * answer. Table rows are RunCase values checked by CheckRun, and group rows go through
 * CheckGroupRun so that G1 sits in team 0's group slot. Further tests cover the order of the
 * single-chat key, lookups that stop an entry before sending, groups in an unusable state, and
 * date strings read under a fixed UTC+8 zone. A last test covers the validation messages.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "im/task_cases.h"

namespace {

using namespace testsupport;

// These are the keys every decoded entry carries, at their zero values. Validation messages echo
// them between "操作" and the entry's own keys, so ValidationMessages splices this text into each
// expected line.
const char* kEmptyEntry = R"("名称":"","数量":0,"时间":0,"动态":[],"并发":0)";

// A refused post of `type` as the transport logs it; the message tasks add
// no line of their own to it unless they name one.
std::string RefusedLine(const std::string& type, const std::string& data) {
  // The mark and thread 0 come first, then the model name and the reply's message "no" from
  // Refused(). The payload is shown as type and data joined by a space, not as the JSON envelope.
  return "▲|0|请求失败，失败应答[test_model][no] - {" + type + " " + data + "}";
}

// A harness whose team has ten users and the group G1.
TaskHarness& WithGroup(TaskHarness& h) {
  // Status 0 is the default, which logs no group-state line in the runs below;
  // UnusableGroupIsReportedAndStillUsed shows the other statuses.
  h.SetGroup("G1");
  return h;
}

void CheckGroupRun(const RunCase& c) {
  // Each row gets a fresh ten-user harness, so sent bodies and log lines never carry over between
  // rows.
  TaskHarness h;
  CheckRun(c, WithGroup(h));
}

TEST(MessageTasks, SingleChatRunsSendAndLogWhatTheyShould) {
  // msg_key, msg_type and is_old go out fixed, and the addresses are those of users 1 and 2, U1
  // and U2.
  const std::string send =
      R"({"from_addr":"U1","to_addr":"U2","msg_key":"","content":"aGVsbG8=","msg_type":0,"is_old":0})";
  const std::string read = R"({"from_addr":"U1","to_addr":"U2","msg_key":"","min":3,"max":8})";
  // The key joins the two addresses with an underscore, smaller address first.
  const std::string clear = R"({"msg_key":"U1_U2"})";
  // A row holds the entry, the requests it must send, the expected lines, the run's answer
  // (default true) and the scripted replies. Rows without replies still expect success from the
  // fake server's default.
  const RunCase cases[] = {
      {R"({"操作":"发送单聊消息","用户索引":1,"目标用户":2,"内容":"hello"})", {{"AddSingleMsg", send}}, {}},
      // The content goes out as the Base64 of its UTF-8 bytes, never as text.
      {R"({"操作":"发送单聊消息","用户索引":1,"目标用户":2,"内容":"你好"})",
       {{"AddSingleMsg",
         R"({"from_addr":"U1","to_addr":"U2","msg_key":"","content":"5L2g5aW9","msg_type":0,"is_old":0})"}},
       {}},
      {R"({"操作":"发送单聊消息","用户索引":1,"目标用户":2,"内容":"hello"})",
       {{"AddSingleMsg", send}},
       {RefusedLine("AddSingleMsg", send)},
       false,
       {{"AddSingleMsg", Refused()}}},
      // Content shown as text again; bytes that are not UTF-8 become U+FFFD.
      {R"({"操作":"读取单聊消息","用户索引":1,"目标用户":2,"最小":3,"最大":8})",
       {{"ReadSingleMsg", read}},
       {R"(|0|["单聊消息",7,"hi",1])", "|0|[\"单聊消息\",8,\"hi\uFFFD!\",0]", R"(|0|["单聊消息",9,"",2])"},
       true,
       {{"ReadSingleMsg", Data(R"([{"MsgID":7,"Content":"aGk=","State":1},{"MsgID":8,"Content":"aGn/IQ==","State":0},)"
                               R"({"MsgID":9,"Content":null,"State":2}])")}}},
      {R"({"操作":"读取单聊消息","用户索引":1,"目标用户":2,"最小":3,"最大":8})",
       {{"ReadSingleMsg", read}},
       {},
       true,
       {{"ReadSingleMsg", Data("[]")}}},
      {R"({"操作":"读取单聊消息","用户索引":1,"目标用户":2,"最小":3,"最大":8})",
       {{"ReadSingleMsg", read}},
       {RefusedLine("ReadSingleMsg", read)},
       false,
       {{"ReadSingleMsg", Refused()}}},
      {R"({"操作":"单聊消息送达","用户索引":1,"目标用户":2,"最小":10,"最大":20,"编码":5})",
       {{"WriteSingleMsgOp", R"({"msg_key":"U1_U2","msg_min_id":10,"msg_max_id":20,"op_type":0,"op_time":T})"}},
       {}},
      {R"({"操作":"单聊消息已读","用户索引":1,"目标用户":2,"最小":10,"最大":20})",
       {{"WriteSingleMsgOp", R"({"msg_key":"U1_U2","msg_min_id":10,"msg_max_id":20,"op_type":1,"op_time":T})"}},
       {}},
      // A revocation names one message: the range is "编码" on both ends.
      {R"({"操作":"单聊消息撤消","用户索引":1,"目标用户":2,"最小":10,"最大":20,"编码":42})",
       {{"WriteSingleMsgOp", R"({"msg_key":"U1_U2","msg_min_id":42,"msg_max_id":42,"op_type":2,"op_time":T})"}},
       {}},
      {R"({"操作":"单聊消息删除","用户索引":1,"目标用户":2,"最小":10,"最大":20,"编码":42})",
       {{"WriteSingleMsgOp", R"({"msg_key":"U1_U2","msg_min_id":10,"msg_max_id":20,"op_type":3,"op_time":T})"}},
       {}},
      {R"({"操作":"单聊消息删除","用户索引":1,"目标用户":2,"最小":10,"最大":20})",
       {{"WriteSingleMsgOp", R"({"msg_key":"U1_U2","msg_min_id":10,"msg_max_id":20,"op_type":3,"op_time":T})"}},
       {RefusedLine("WriteSingleMsgOp",
                    R"({"msg_key":"U1_U2","msg_min_id":10,"msg_max_id":20,"op_type":3,"op_time":T})")},
       false,
       {{"WriteSingleMsgOp", Refused()}}},
      {R"({"操作":"单聊消息清除","用户索引":1,"目标用户":2})", {{"ClearSingleMsg", clear}}, {}},
      {R"({"操作":"单聊消息清除","用户索引":1,"目标用户":2})",
       {{"ClearSingleMsg", clear}},
       {RefusedLine("ClearSingleMsg", clear)},
       false,
       {{"ClearSingleMsg", Refused()}}},
      {R"({"操作":"读取消息版本","用户索引":0,"目标用户":1})",
       {{"ReadMessageVersion", R"({"msg_key":"U0_U1"})"}},
       {R"(|0|读取消息版本[U0_U1]{"Id":3,"MsgKey":"U0_U1","MsgMaxId":9,"MsgMinId":1,"OpVer":2,"CTime":0,"UTime":0})"},
       true,
       {{"ReadMessageVersion", Data(R"({"Id":3,"MsgKey":"U0_U1","MsgMaxId":9,"MsgMinId":1,"OpVer":2})")}}},
      {R"({"操作":"读取消息版本","用户索引":2})",
       {{"ReadMessageVersion", R"({"msg_key":"U0_U2"})"}},
       {RefusedLine("ReadMessageVersion", R"({"msg_key":"U0_U2"})"), "▲|0|读取消息版本失败"},
       false,
       {{"ReadMessageVersion", Refused()}}},
  };
  // CheckRun without a harness uses a team of ten users and no group, which is enough for every
  // single-chat row.
  for (const auto& c : cases) CheckRun(c);
}

TEST(MessageTasks, GroupChatRunsSendAndLogWhatTheyShould) {
  // The group send carries an empty at_list and no msg_key; the group address comes from G1 in the
  // slot.
  const std::string send =
      R"({"from_addr":"U1","group_addr":"G1","content":"aGk=","msg_type":0,"at_list":"","is_old":0})";
  const std::string read = R"({"group_addr":"G1","min":1,"max":5})";
  // Both ends are 42 from "编码", whatever "最小" and "最大" say. The second revocation row, which has
  // neither, sends the same payload.
  const std::string revoke = R"({"msg_key":"G1","msg_min_id":42,"msg_max_id":42,"op_type":2,"op_time":T})";
  // The time is hidden as T; MessageTaskDates checks the actual values.
  const std::string nearest = R"({"group_addr":"G1","time":T})";
  // The unscripted version read logs an all-zero record: the fake server's default reply has no
  // data, which decodes to the zero value.
  const RunCase cases[] = {
      {R"({"操作":"发送群聊消息","用户索引":1,"内容":"hi"})", {{"AddGroupMsg", send}}, {}},
      {R"({"操作":"发送群聊消息","用户索引":1,"内容":"hi"})",
       {{"AddGroupMsg", send}},
       {RefusedLine("AddGroupMsg", send)},
       false,
       {{"AddGroupMsg", Refused()}}},
      {R"({"操作":"读取群聊消息","用户索引":1,"最小":1,"最大":5})",
       {{"ReadGroupMsg", read}},
       {R"(|0|["群聊消息",3,"你好",2])",
        "|0|[\"群聊消息\",4,\"\uFFFD"
        R"(\u003c",0])"},
       true,
       {{"ReadGroupMsg",
         Data(R"([{"MsgID":3,"Content":"5L2g5aW9","State":2},{"MsgID":4,"Content":"gDw=","State":0}])")}}},
      {R"({"操作":"读取群聊消息","用户索引":1,"最小":1,"最大":5})",
       {{"ReadGroupMsg", read}},
       {RefusedLine("ReadGroupMsg", read)},
       false,
       {{"ReadGroupMsg", Refused()}}},
      {R"({"操作":"群聊消息撤消","用户索引":1,"最小":1,"最大":9,"编码":42})", {{"WriteGroupMsgOp", revoke}}, {}},
      {R"({"操作":"群聊消息撤消","用户索引":1,"编码":42})",
       {{"WriteGroupMsgOp", revoke}},
       {RefusedLine("WriteGroupMsgOp", revoke)},
       false,
       {{"WriteGroupMsgOp", Refused()}}},
      {R"({"操作":"群聊消息删除","用户索引":1,"最小":1,"最大":9,"编码":42})",
       {{"WriteGroupMsgOp", R"({"msg_key":"G1","msg_min_id":1,"msg_max_id":9,"op_type":3,"op_time":T})"}},
       {}},
      {R"({"操作":"群聊消息清除","用户索引":1})", {{"ClearGroupMsg", R"({"msg_key":"G1"})"}}, {}},
      {R"({"操作":"群聊消息清除","用户索引":1})",
       {{"ClearGroupMsg", R"({"msg_key":"G1"})"}},
       {RefusedLine("ClearGroupMsg", R"({"msg_key":"G1"})")},
       false,
       {{"ClearGroupMsg", Refused()}}},
      {R"({"操作":"读取最近群消息编码","日期":"2024-03-02 09:05:03"})",
       {{"ReadNearestGroupMsgID", nearest}},
       {"|0|读取最近群消息编码[G1]77"},
       true,
       {{"ReadNearestGroupMsgID", Data("77")}}},
      {R"({"操作":"读取最近群消息编码","日期":"2024-03-02"})",
       {{"ReadNearestGroupMsgID", nearest}},
       {RefusedLine("ReadNearestGroupMsgID", nearest), "▲|0|读取最近群消息编码失败"},
       false,
       {{"ReadNearestGroupMsgID", Refused()}}},
      // Zero on both sides reads the group conversation.
      {R"({"操作":"读取消息版本"})",
       {{"ReadMessageVersion", R"({"msg_key":"G1"})"}},
       {R"(|0|读取消息版本[G1]{"Id":0,"MsgKey":"","MsgMaxId":0,"MsgMinId":0,"OpVer":0,"CTime":0,"UTime":0})"}},
      {R"({"操作":"读取消息版本"})",
       {{"ReadMessageVersion", R"({"msg_key":"G1"})"}},
       {RefusedLine("ReadMessageVersion", R"({"msg_key":"G1"})"), "▲|0|读取消息版本失败"},
       false,
       {{"ReadMessageVersion", Refused()}}},
  };
  for (const auto& c : cases) CheckGroupRun(c);
}

// The sides of a single chat come in either order; the key must not.
TEST(MessageTasks, SingleChatKeyIsTheSmallerAddressFirst) {
  // Each case gives the addresses put in slots 0 and 1 and the key they must produce.
  struct Case {
    const char* user;
    const char* target;
    const char* key;
  } cases[] = {
      {"b9", "a1", "a1_b9"}, {"a1", "b9", "a1_b9"}, {"U9", "U10", "U10_U9"},  // bytes, not numbers
      {"é", "z", "z_é"},                                                      // bytes above 0x7F sort after ASCII
      {"a1", "a1", "a1_a1"},
  };
  // Each of these builds a single-chat key from users 0 and 1 and needs no content, so every
  // address pair is tried with every one of them.
  const char* entries[] = {
      R"({"操作":"单聊消息送达","用户索引":0,"目标用户":1})", R"({"操作":"单聊消息已读","用户索引":0,"目标用户":1})",
      R"({"操作":"单聊消息撤消","用户索引":0,"目标用户":1})", R"({"操作":"单聊消息删除","用户索引":0,"目标用户":1})",
      R"({"操作":"单聊消息清除","用户索引":0,"目标用户":1})", R"({"操作":"读取消息版本","用户索引":0,"目标用户":1})",
  };
  for (const auto& c : cases) {
    for (const char* entry : entries) {
      SCOPED_TRACE(std::string(c.user) + " " + c.target + " " + entry);
      // An empty team leaves only the two slots filled below.
      TaskHarness h(0);
      for (const auto& [slot, addr] : {std::pair{0, c.user}, std::pair{1, c.target}}) {
        auto u = std::make_shared<im::UserInfo_st>();
        u->UserAddr = addr;
        h.f.test.resource.SetUser(static_cast<std::size_t>(slot), u);
      }
      ASSERT_TRUE(h.Run(entry));
      const auto bodies = h.f.server.Bodies();
      ASSERT_EQ(bodies.size(), 1u);
      // The envelope's data is JSON text, so it is parsed a second time to reach msg_key.
      const auto data = nlohmann::json::parse(nlohmann::json::parse(bodies[0])["data"].get<std::string>());
      EXPECT_EQ(data["msg_key"], c.key);
    }
  }
}

// Each step fails the entry when its record is missing, before anything is
// sent; the line comes from the lookup that found nothing.
TEST(MessageTasks, MissingUserTargetOrGroupSendsNothing) {
  // These run on ten users with no group, so only the group lookup can fail.
  const RunCase noGroup[] = {
      {R"({"操作":"发送群聊消息","用户索引":1,"内容":"hi"})", {}, {"▲|0|没有获取群"}, false},
      {R"({"操作":"读取群聊消息","用户索引":1})", {}, {"▲|0|没有获取群"}, false},
      {R"({"操作":"群聊消息撤消","用户索引":1,"编码":1})", {}, {"▲|0|没有获取群"}, false},
      {R"({"操作":"群聊消息删除","用户索引":1})", {}, {"▲|0|没有获取群"}, false},
      {R"({"操作":"群聊消息清除","用户索引":1})", {}, {"▲|0|没有获取群"}, false},
      {R"({"操作":"读取最近群消息编码","日期":"2024-03-02"})", {}, {"▲|0|没有获取群"}, false},
      {R"({"操作":"读取消息版本"})", {}, {"▲|0|没有获取群"}, false},
  };
  for (const auto& c : noGroup) CheckRun(c);

  // Team of one user: user 0 exists, user 1 does not.
  const RunCase noTarget[] = {
      {R"({"操作":"发送单聊消息","用户索引":0,"目标用户":1,"内容":"x"})", {}, {"▲|0|没有获取用户1"}, false},
      {R"({"操作":"读取单聊消息","用户索引":0,"目标用户":1})", {}, {"▲|0|没有获取用户1"}, false},
      {R"({"操作":"单聊消息撤消","用户索引":0,"目标用户":1})", {}, {"▲|0|没有获取用户1"}, false},
      {R"({"操作":"单聊消息清除","用户索引":1,"目标用户":0})", {}, {"▲|0|没有获取用户1"}, false},
      {R"({"操作":"读取消息版本","目标用户":1})", {}, {"▲|0|没有获取用户1"}, false},
  };
  // In a team of one, user 1 is missing. The clear row with user 1 and target 0 still reports user
  // 1, and the version read without "用户索引" reaches the target lookup.
  for (const auto& c : noTarget) CheckRun(c, 1);

  // The user is looked up before the group, which is there.
  TaskHarness h(0);
  // The team is empty while G1 is set, so only the user lookup can be what fails.
  CheckRun({R"({"操作":"群聊消息清除","用户索引":2})", {}, {"▲|0|没有获取用户2"}, false}, WithGroup(h));
}

// The nearest-message read names no user, so an empty team does not stop it.
TEST(MessageTasks, NearestGroupMessageNeedsNoUser) {
  TaskHarness h(0);
  // User index 3 does not exist in the empty team, yet the run succeeds. With no scripted reply
  // the data is absent and logs as 0.
  CheckRun({R"({"操作":"读取最近群消息编码","用户索引":3,"日期":"2024-03-02"})",
            {{"ReadNearestGroupMsgID", R"({"group_addr":"G1","time":T})"}},
            {"|0|读取最近群消息编码[G1]0"}},
           WithGroup(h));
}

// A dissolved or abnormal group is still the group: the entry goes out, and
// the level-4 line stops the thread after it.
TEST(MessageTasks, UnusableGroupIsReportedAndStillUsed) {
  // Status 1 logs the dissolved line; 7 logs the abnormal line carrying the status value.
  const struct {
    std::int64_t status;
    const char* line;
  } cases[] = {{1, "▲|0|群已经解散"}, {7, R"(▲|0|["群状态异常",7])"}};
  for (const auto& c : cases) {
    TaskHarness h;
    h.SetGroup("G1", c.status);
    CheckRun({R"({"操作":"群聊消息清除","用户索引":1})", {{"ClearGroupMsg", R"({"msg_key":"G1"})"}}, {c.line}}, h);
    // The stop is checked after the run, which has already sent ClearGroupMsg.
    EXPECT_TRUE(h.thread->IsStop());
  }
}

// "日期" is read in the local zone; a fixed zone east of UTC shows a reading
// in the wrong zone. TZ is put back afterwards.
class MessageTaskDates : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old value is kept only when TZ was set; otherwise TearDown removes TZ.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Left empty when TZ was unset at SetUp.
  std::optional<std::string> saved_;
};

TEST_F(MessageTaskDates, SendsTheMomentOfEachDateForm) {
  // As a worked case, 2024-03-02 00:00 UTC is 1709337600 s, and local midnight is 28800 s earlier,
  // 1709308800. Adding 09:05:03 (32703 s) gives 1709341503, and ".007" adds 7 ms. For the
  // time-only form, 0000-01-01 UTC is -62167219200 s; adding 34200 for 09:30 and subtracting 28800
  // gives -62167213800.
  const struct {
    const char* date;
    const char* data;
  } cases[] = {
      {"2024-03-02", R"({"group_addr":"G1","time":1709308800000})"},
      {"2024-03-02 09:05:03", R"({"group_addr":"G1","time":1709341503000})"},
      {"2024-03-02 09:05:03.007", R"({"group_addr":"G1","time":1709341503007})"},
      // A time of day alone falls on 1 January of year 0.
      {"09:30:00", R"({"group_addr":"G1","time":-62167213800000})"},
      // Local midnight of 1970-01-01 at UTC+8 is before the epoch.
      {"1970-01-01", R"({"group_addr":"G1","time":-28800000})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    TaskHarness h;
    h.SetGroup("G1");
    ASSERT_TRUE(h.Run(std::string(R"({"操作":"读取最近群消息编码","日期":")") + c.date + "\"}"));
    const auto bodies = h.f.server.Bodies();
    ASSERT_EQ(bodies.size(), 1u);
    // data is compared as a string because the envelope holds the payload as JSON text.
    EXPECT_EQ(nlohmann::json::parse(bodies[0])["data"], c.data);
  }
}

TEST(MessageTasks, ValidationMessages) {
  const std::string e = kEmptyEntry;
  // Rows with no lines must be accepted. A group send ignores "目标用户" and the nearest read ignores
  // "用户索引", so 99 passes for both. A date that is not one of the three forms gets a line that does
  // not echo the entry.
  const ValidationCase cases[] = {
      {R"({"操作":"发送单聊消息","用户索引":1,"目标用户":2})",
       {R"(▲任务[1][内容]["消息没有内容",{"操作":"发送单聊消息",)" + e + R"(,"用户索引":1,"目标用户":2}])"}},
      // Indexes are checked before the content.
      {R"({"操作":"发送单聊消息","用户索引":1,"目标用户":10})",
       {R"(▲任务[1][目标用户]["目标用户超过组人数",{"操作":"发送单聊消息",)" + e + R"(,"用户索引":1,"目标用户":10}])"}},
      {R"({"操作":"发送群聊消息","用户索引":1})",
       {R"(▲任务[1][内容]["消息没有内容",{"操作":"发送群聊消息",)" + e + R"(,"用户索引":1}])"}},
      {R"({"操作":"发送群聊消息","用户索引":-1,"内容":"x"})",
       {R"(▲任务[1][用户索引]["用户索引不能为负",{"操作":"发送群聊消息",)" + e + R"(,"用户索引":-1,"内容":"x"}])"}},
      {R"({"操作":"发送群聊消息","目标用户":99,"内容":"x"})", {}},
      {R"({"操作":"读取单聊消息","目标用户":-1})",
       {R"(▲任务[1][目标用户]["目标用户不能为负",{"操作":"读取单聊消息",)" + e + R"(,"目标用户":-1}])"}},
      {R"({"操作":"单聊消息撤消","用户索引":10,"编码":4})",
       {R"(▲任务[1][用户索引]["用户索引超过组人数",{"操作":"单聊消息撤消",)" + e + R"(,"用户索引":10,"编码":4}])"}},
      {R"({"操作":"单聊消息清除","目标用户":10})",
       {R"(▲任务[1][目标用户]["目标用户超过组人数",{"操作":"单聊消息清除",)" + e + R"(,"目标用户":10}])"}},
      {R"({"操作":"群聊消息删除","用户索引":10})",
       {R"(▲任务[1][用户索引]["用户索引超过组人数",{"操作":"群聊消息删除",)" + e + R"(,"用户索引":10}])"}},
      {R"({"操作":"群聊消息清除","目标用户":99})", {}},
      {R"({"操作":"读取最近群消息编码"})", {R"(▲任务[1][日期]["没有填写时间"])"}},
      {R"({"操作":"读取最近群消息编码","日期":"2024-03-02 "})", {R"(▲任务[1][日期]["没有填写时间"])"}},
      {R"({"操作":"读取最近群消息编码","日期":"2024/03/02"})", {R"(▲任务[1][日期]["没有填写时间"])"}},
      {R"({"操作":"读取最近群消息编码","用户索引":99,"日期":"09:30:00"})", {}},
      {R"({"操作":"读取消息版本"})", {}},
      {R"({"操作":"读取消息版本","用户索引":10})",
       {R"(▲任务[1][用户索引]["用户索引超过组人数",{"操作":"读取消息版本",)" + e + R"(,"用户索引":10}])"}},
      {R"({"操作":"读取消息版本","目标用户":-1})",
       {R"(▲任务[1][目标用户]["目标用户不能为负",{"操作":"读取消息版本",)" + e + R"(,"目标用户":-1}])"}},
  };
  for (const auto& c : cases) CheckValidation(c);
}

}  // namespace
