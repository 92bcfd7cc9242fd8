// Users: written and read by address, versions from 1 up, and the version
// record of their lists.
#include <chrono>
#include <thread>

#include "server/server_fixture.h"

namespace {

using namespace testsupport;

// Each WriteUser answers the user's new version. Keys that are not sent keep their stored values.
// The row times are hidden by Json, so `time` does not show.
TEST(ServerUsers, WriteCreatesThenChangesOnlyTheFieldsSent) {
  ServerFixture f;
  models::Users ann{.Id = 1, .Addr = "A", .Nickname = "Ann", .EdPuk = "e1", .CurPuk = "c1", .Version = 1};
  models::Users changed = ann;
  changed.AvatarId = 3;
  changed.AvatarUrl = "u";
  changed.Version = 2;
  models::Users cleared = changed;
  cleared.Nickname = "";
  cleared.Version = 3;
  // B is the second user and gets Id 2. The key "ADDR" still finds B, yet "a" does not find A:
  // keys match without regard to case, addresses do not. An empty addr fails like a missing one.
  f.Run({
      {"ReadUser", R"({"addr":"A"})", 404, R"(no user "A")"},
      {"WriteUser", R"({"addr":"A","nickname":"Ann","ed_puk":"e1","cur_puk":"c1","time":5})", 200, "1"},
      {"ReadUser", R"({"addr":"A"})", 200, Json(ann)},
      {"WriteUser", R"({"addr":"A","avatar_id":3,"avatar_url":"u"})", 200, "2"},
      {"ReadUser", R"({"addr":"A"})", 200, Json(changed)},
      // An empty text is a value, unlike a missing key.
      {"WriteUser", R"({"addr":"A","nickname":""})", 200, "3"},
      {"ReadUser", R"({"addr":"A"})", 200, Json(cleared)},
      {"WriteUser", R"({"addr":"B","vip_level":2,"config":4,"content":"c","domain":"d","contact_res_msg_conf":1})", 200,
       "1"},
      {"ReadUser", R"({"ADDR":"B"})", 200,
       Json(models::Users{.Id = 2, .Addr = "B", .Content = "c", .Domain = "d", .VipLevel = 2, .Config = 4,
                          .ContactResMsgConf = 1, .Version = 1})},
      {"WriteUser", R"({"nickname":"x"})", 400, "addr is required"},
      {"ReadUser", R"({"addr":""})", 400, "addr is required"},
      {"ReadUser", R"({"addr":"a"})", 404, R"(no user "a")"},
  });
}

TEST(ServerUsers, RowTimesAreTheServersAndUpdateTimeMoves) {
  ServerFixture f;
  // This decodes `raw`, because `data` has its row times replaced by T.
  const auto read = [&] {
    models::Users user;
    EXPECT_FALSE(json::decode(f.Post("ReadUser", R"({"addr":"A"})").raw, user));
    return user;
  };
  ASSERT_EQ(f.Post("WriteUser", R"({"addr":"A","time":5})").code, 200);
  const auto first = read();
  // The request's time of 5 is ignored; CTime comes from the server's clock in milliseconds.
  EXPECT_GT(first.CTime, 1600000000000) << "milliseconds of the server's clock, not the request's time";
  EXPECT_EQ(first.UTime, first.CTime);
  // The pause lets UTime move at millisecond resolution.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(f.Post("WriteUser", R"({"addr":"A"})").code, 200);
  const auto second = read();
  EXPECT_EQ(second.CTime, first.CTime);
  EXPECT_GT(second.UTime, first.UTime);
}

// The record appears only once one of the user's lists changes. Two device writes make DeviceVer
// 2. B stays null even as A's contact, since only A's lists changed.
TEST(ServerUsers, VersionRecordIsNullUntilAListChanges) {
  ServerFixture f;
  f.Run({
      {"ReadUserVersion", R"({"user_addr":"A"})", 404, R"(no user "A")"},
      {"ReadUserVersion", R"({})", 400, "user_addr is required"},
      {"WriteUser", R"({"addr":"A"})", 200, "1"},
      {"WriteUser", R"({"addr":"B"})", 200, "1"},
      {"ReadUserVersion", R"({"user_addr":"A"})", 200, "null"},
      {"WriteContact", R"({"user_addr":"A","contact_addr":"B"})", 200, "1"},
      {"WriteDevice", R"({"user_addr":"A","mid":"m"})", 200, "1"},
      {"WriteDevice", R"({"user_addr":"A","mid":"m"})", 200, "2"},
      {"ReadUserVersion", R"({"user_addr":"A"})", 200,
       Json(models::UserVersions{.Id = 1, .UserAddr = "A", .ContactVer = 1, .DeviceVer = 2})},
      {"ReadUserVersion", R"({"user_addr":"B"})", 200, "null"},
  });
}

TEST(ServerUsers, PingAnswersTheServersClock) {
  ServerFixture f;
  const Reply reply = f.Post("Ping", "{}");
  EXPECT_EQ(reply.code, 200);
  // The reply data is a bare number, the server's clock.
  EXPECT_GT(std::stoll(reply.data), 1600000000000);
}

}  // namespace
