// The driver's own task types against the server: what the tasks send is
// what the server takes, and what it answers is what they read. A task that
// names something the server does not have fails its run.
#include "server/driver_fixture.h"

namespace {

using namespace testsupport;

// Every entry runs in order against one server, so later reads see what earlier writes made. User
// versions read null until a contact is written, then show ContactVer 1. U2's contact to U0
// appears only once the request is agreed to. The chat written by U2 to U0 reads back with the
// request's addresses, from U0 to U2, and with request id 1.
TEST_F(DriverAgainstServer, UserAndContactTasks) {
  // The friend request as first stored: version 1, with State left at its default.
  const models::ContactRequests asked{.Id = 1, .FromAddr = "U0", .ToAddr = "U2", .Content = "hi", .Version = 1};
  models::ContactRequests agreed = asked;
  // Writing state 1 to request 1 takes it to version 2 and leaves the rest unchanged; this is what
  // U2 reads afterwards.
  agreed.State = 1;
  agreed.Version = 2;
  // The last entry names request 99, which the server does not have. Its failure is logged as a ▲
  // line holding the server's message and the request sent, followed by the task's own failure
  // line, and the run answers false.
  Check({
      {R"({"操作":"应答测试"})", {}},
      {R"({"操作":"修改用户","用户索引":0,"名称":"Ann"})", {"|0|修改用户[0][U0]"}},
      {R"({"操作":"修改用户","用户索引":1})", {"|0|修改用户[1][U1]"}},
      {R"({"操作":"修改用户","用户索引":2})", {"|0|修改用户[2][U2]"}},
      {R"({"操作":"获取用户","用户索引":0})", {"|0|获取用户[0][U0][版本:1]"}},
      {R"({"操作":"读取用户版本","用户索引":0})", {"|0|读取用户版本[0]null"}},
      {R"({"操作":"写入联系人","用户索引":0,"目标用户":1,"名称":"pal"})", {"|0|写入联系人[0]"}},
      {R"({"操作":"读取联系人","用户索引":0})",
       {"|0|读取联系人[0]" +
        Json(models::Contacts{.Id = 1, .UserAddr = "U0", .ContactAddr = "U1", .Remark = "pal", .Version = 1})}},
      {R"({"操作":"读取用户版本","用户索引":0})",
       {"|0|读取用户版本[0]" + Json(models::UserVersions{.Id = 1, .UserAddr = "U0", .ContactVer = 1})}},
      {R"({"操作":"写入好友申请","用户索引":0,"目标用户":2,"内容":"hi"})", {"|0|好友申请[0][2]"}},
      {R"({"操作":"查询好友申请","编码":1})", {"|0|读取好友申请[1]", R"(|0|["读取好友申请",)" + Json(asked) + "]"}},
      {R"({"操作":"写入好友申请","编码":1,"状态":1})", {"|0|好友申请[1]"}},
      {R"({"操作":"读取好友申请","用户索引":2})",
       {"|0|读取好友申请[2][0]", R"(|0|["读取好友申请",0,)" + Json(agreed) + "]"}},
      {R"({"操作":"读取联系人","用户索引":2})",
       {"|0|读取联系人[2]" + Json(models::Contacts{.Id = 3, .UserAddr = "U2", .ContactAddr = "U0", .Version = 1})}},
      {R"({"操作":"写入好友申请聊天","用户索引":2,"目标用户":0,"内容":"yo"})", {"|0|写入联系人申请聊天[2-0]"}},
      {R"({"操作":"读取好友申请聊天","用户索引":0,"目标用户":2})",
       {"|0|读取联系人申请聊天[0-2]" + Json(models::ContactRequestChats{.Id = 1, .ContactRequestId = 1,
                                                                      .FromAddr = "U0", .ToAddr = "U2",
                                                                      .Content = "yo", .Version = 1})}},
      {R"({"操作":"增加黑名单","名称":"X"})", {"|0|写入黑名单[X]"}},
      {R"({"操作":"读取黑名单","名称":"X"})", {"|0|读取黑名单 - " + Json(models::Blacklist{.Id = 1, .Addr = "X"})}},
      {R"({"操作":"读取黑名单"})", {"|0|读取黑名单 - X"}},
      {R"({"操作":"查询好友申请","编码":99})",
       {"|0|读取好友申请[99]",
        R"(▲|0|请求失败，失败应答[test_model][no friend request 99] - {ReadContactRequest {"id":99}})",
        "▲|0|读取好友申请失败"},
       false},
  });
}

// A device written with state 1 reads back online, and the online listing logs only user and mid.
// A push record reads null until it is written with 版本 3, then holds MaxVer 3. Once m1 is removed,
// reading all of user 1's devices logs nothing, and reading m1 by name fails with the server's
// message.
TEST_F(DriverAgainstServer, DeviceTasks) {
  Check({
      {R"({"操作":"修改用户","用户索引":1})", {"|0|修改用户[1][U1]"}},
      {R"({"操作":"写入设备","用户索引":1,"名称":"m1","内容":"c","状态":1})", {"|0|写入设备[1][m1]"}},
      {R"({"操作":"读取设备","用户索引":1,"名称":"m1"})",
       {"|0|读取设备[1]" +
        Json(models::Devices{.Id = 1, .UserAddr = "U1", .Mid = "m1", .Content = "c", .Online = 1, .Version = 1})}},
      {R"({"操作":"读取在线设备","数量":5})", {R"(|0|读取在线设备 - {"user_addr":"U1","mid":"m1"})"}},
      {R"({"操作":"读取用户设备在线","用户索引":1,"名称":"m1"})", {"|0|读取用户设备在线[1]1"}},
      {R"({"操作":"写入用户设备在线","用户索引":1,"名称":"m1","状态":0})", {"|0|写入用户设备在线[1]"}},
      {R"({"操作":"读取用户设备在线","用户索引":1,"名称":"m1"})", {"|0|读取用户设备在线[1]0"}},
      {R"({"操作":"读取设备推送记录","用户索引":1,"名称":"m1","扩展名称":"k"})", {"|0|读取设备推送记录[1]null"}},
      {R"({"操作":"写入设备推送记录","用户索引":1,"名称":"m1","扩展名称":"k","版本":3})", {"|0|写入设备推送记录[1]"}},
      {R"({"操作":"读取设备推送记录","用户索引":1,"名称":"m1","扩展名称":"k"})",
       {"|0|读取设备推送记录[1]" +
        Json(models::DevPushRec{.Id = 1, .UserAddr = "U1", .Mid = "m1", .PushKey = "k", .MaxVer = 3})}},
      {R"({"操作":"移除设备","用户索引":1,"名称":"m1"})", {"|0|移除设备[1]m1"}},
      {R"({"操作":"读取设备","用户索引":1})", {}},
      {R"({"操作":"读取设备","用户索引":1,"名称":"m1"})",
       {R"(▲|0|请求失败，失败应答[test_model][no device "m1" of user "U1"] - {ReadDevice {"user_addr":"U1","mid":"m1"}})",
        "▲|0|读取设备失败"},
       false},
  });
}

// A user made by "获取用户" with a real identity, kept by the server.
class DriverCreatesUsers : public InTempDir {};

// With no users made up front, 获取用户 makes user 0 with a new identity, stores it on the server at
// version 1, and later reads it back from there.
TEST_F(DriverCreatesUsers, NewIdentityIsWrittenAndReadBack) {
  ServerFixture server;
  TaskHarness h(0);
  // This is the same store file and server address that the fixture's constructor sets, and it
  // must be given before any task runs.
  h.f.test.ReadConfig({h.f.dir.File("store.json"), server.server.Address(), "", ""});
  ASSERT_TRUE(h.Run(R"({"操作":"获取用户","用户索引":0})"));
  const auto created = h.f.test.resource.User(0);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->Version, 1);
  ASSERT_TRUE(h.Run(R"({"操作":"修改用户","用户索引":0,"名称":"Zed"})"));
  // The local record counts one past the version the server answered for the rename.
  EXPECT_EQ(h.f.test.resource.User(0)->Version, 3) << "the server's 2, plus one";
  ASSERT_TRUE(h.Run(R"({"操作":"获取用户","用户索引":0})"));
  // Reading the user again takes the server's version 2 over the local 3.
  EXPECT_EQ(h.f.test.resource.User(0)->Version, 2);
  // Asks the server directly: the stored user has the new nickname and the same two public keys
  // the harness holds locally.
  server.Run({{"ReadUser", json::encode(data::QueryUser{created->UserAddr}), 200,
               Json(models::Users{.Id = 1, .Addr = created->UserAddr, .Nickname = "Zed", .EdPuk = created->EDPuk,
                                  .CurPuk = created->CurPuk, .Version = 2})}});
}

}  // namespace
