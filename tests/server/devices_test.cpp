// Devices, their online state and push records.
#include "server/server_fixture.h"

namespace {

using namespace testsupport;

// WriteDevice, WriteUserDeviceOnline and RemoveDevice reply with the user's device version, which
// counts per user: B's first device gets 1 while A is already at 4. Push records reply with their
// own Id and leave the device version alone, because A's next WriteDevice gets 5.
TEST(ServerDevices, DevicesOnlineStateAndPushRecords) {
  ServerFixture f;
  // m1 takes Id 1 from its first write and Version 3 from the third, which adds app_version and
  // keeps the name and online state set earlier.
  const models::Devices m1{.Id = 1, .UserAddr = "A", .Mid = "m1", .Online = 1, .DevName = "phone",
                           .AppVersion = "1.2", .Version = 3};
  const models::Devices m2{.Id = 2, .UserAddr = "A", .Mid = "m2", .Platform = 2, .Version = 2};
  models::Devices m2online = m2;
  m2online.Online = 1;
  m2online.Version = 4;
  // m3 gets Id 4 because B's device m1 took Id 3.
  const models::Devices m3{.Id = 4, .UserAddr = "A", .Mid = "m3", .Version = 5};
  f.AddUsers({"A", "B"});
  // ReadUserDeviceOnline with an empty mid gives 2, the number of A's devices online at that
  // point. ReadOnlineDevice lists online devices of all users, and count cuts the list. A push key
  // never written reads as null with status 200, but after m1 is replaced its push records answer
  // 404.
  f.Run({
      {"WriteDevice", R"({"user_addr":"A","mid":"m1","dev_name":"phone","online":1,"time":1})", 200, "1"},
      {"WriteDevice", R"({"user_addr":"A","mid":"m2","platform":2})", 200, "2"},
      {"WriteDevice", R"({"user_addr":"A","mid":"m1","app_version":"1.2"})", 200, "3"},
      {"ReadDevice", R"({"user_addr":"A","mid":"m1"})", 200, Json(m1)},
      {"ReadDevices", R"({"user_addr":"A"})", 200, Json(std::vector{m1, m2})},
      {"ReadDevices", R"({"user_addr":"B"})", 200, "[]"},
      {"ReadUserDeviceOnline", R"({"user_addr":"A","mid":"m1"})", 200, "1"},
      {"ReadUserDeviceOnline", R"({"user_addr":"A","mid":"m2"})", 200, "0"},
      {"WriteUserDeviceOnline", R"({"user_addr":"A","mid":"m2","online":1})", 200, "4"},
      {"ReadUserDeviceOnline", R"({"user_addr":"A","mid":""})", 200, "2"},
      {"WriteDevice", R"({"user_addr":"B","mid":"m1","online":1})", 200, "1"},
      {"ReadOnlineDevice", R"({"count":10})", 200,
       R"([{"user_addr":"A","mid":"m1"},{"user_addr":"A","mid":"m2"},{"user_addr":"B","mid":"m1"}])"},
      {"ReadOnlineDevice", R"({"count":2})", 200, R"([{"user_addr":"A","mid":"m1"},{"user_addr":"A","mid":"m2"}])"},
      {"WriteDevPushRec", R"({"user_addr":"A","mid":"m1","push_key":"k","max_ver":7})", 200, "1"},
      {"WriteDevPushRec", R"({"user_addr":"A","mid":"m1","push_key":"k","max_ver":9})", 200, "1"},
      {"WriteDevPushRec", R"({"user_addr":"A","mid":"m1","push_key":"k2","max_ver":0})", 200, "2"},
      {"ReadDevPushRec", R"({"user_addr":"A","mid":"m1","push_key":"k"})", 200,
       Json(models::DevPushRec{.Id = 1, .UserAddr = "A", .Mid = "m1", .PushKey = "k", .MaxVer = 9})},
      {"ReadDevPushRec", R"({"user_addr":"A","mid":"m1","push_key":"other"})", 200, "null"},
      // m3 replaces m1, whose push records go with it.
      {"WriteDevice", R"({"user_addr":"A","mid":"m3","remove_mid":"m1"})", 200, "5"},
      {"ReadDevPushRec", R"({"user_addr":"A","mid":"m1","push_key":"k"})", 404, R"(no device "m1" of user "A")"},
      {"ReadDevices", R"({"user_addr":"A"})", 200, Json(std::vector{m2online, m3})},
      {"RemoveDevice", R"({"user_addr":"A","mid":"m2"})", 200, "6"},
      {"ReadDevice", R"({"user_addr":"A","mid":"m2"})", 404, R"(no device "m2" of user "A")"},
      {"RemoveDevice", R"({"user_addr":"A","mid":"m2"})", 404, R"(no device "m2" of user "A")"},
      {"ReadOnlineDevice", R"({"count":10})", 200, R"([{"user_addr":"B","mid":"m1"}])"},
      {"ReadUserVersion", R"({"user_addr":"A"})", 200,
       Json(models::UserVersions{.Id = 1, .UserAddr = "A", .DeviceVer = 6})},
  });
}

TEST(ServerDevices, ARefusedWriteLeavesNothingBehind) {
  ServerFixture f;
  // A starts with only m1, so after the refused write DeviceVer must still read 1 and m4 must not
  // exist.
  f.AddUsers({"A"});
  f.Run({
      {"WriteDevice", R"({"user_addr":"A","mid":"m1"})", 200, "1"},
      // The device is written and the version moved before the missing
      // device to replace is found; all of it goes back.
      {"WriteDevice", R"({"user_addr":"A","mid":"m4","remove_mid":"gone"})", 404, R"(no device "gone" of user "A")"},
      {"ReadDevice", R"({"user_addr":"A","mid":"m4"})", 404, R"(no device "m4")"},
      {"ReadUserVersion", R"({"user_addr":"A"})", 200,
       Json(models::UserVersions{.Id = 1, .UserAddr = "A", .DeviceVer = 1})},
  });
}

// m3 is written first so that the rows on m3 fail only on the field they test. Devices belong to
// one user, so B's read of m3 and B's push record for it get 404. Unlike ReadContacts,
// ReadOnlineDevice refuses count 0.
TEST(ServerDevices, BadDeviceRequestsAreRefused) {
  ServerFixture f;
  f.AddUsers({"A", "B"});
  f.Run({
      {"WriteDevice", R"({"user_addr":"A","mid":"m3"})", 200, "1"},
      {"WriteDevice", R"({"user_addr":"Z","mid":"m"})", 404, R"(no user "Z")"},
      {"WriteDevice", R"({"user_addr":"A"})", 400, "mid is required"},
      {"WriteDevice", R"({"user_addr":"A","mid":"m","online":5})", 400, "online 5 is not one of 0, 1"},
      {"WriteDevice", R"({"user_addr":"A","mid":"m","remove_mid":"m"})", 400, "remove_mid"},
      {"ReadDevice", R"({"user_addr":"B","mid":"m3"})", 404, R"(no device "m3" of user "B")"},
      {"ReadDevices", R"({"user_addr":"Z"})", 404, R"(no user "Z")"},
      {"WriteUserDeviceOnline", R"({"user_addr":"A","mid":"m9","online":1})", 404, R"(no device "m9")"},
      {"WriteUserDeviceOnline", R"({"user_addr":"A","mid":"m3","online":2})", 400, "online 2 is not one of 0, 1"},
      {"ReadUserDeviceOnline", R"({"user_addr":"A","mid":"m9"})", 404, R"(no device "m9")"},
      {"WriteDevPushRec", R"({"user_addr":"A","mid":"m3","push_key":"","max_ver":1})", 400, "push_key is required"},
      {"WriteDevPushRec", R"({"user_addr":"A","mid":"m3","push_key":"k","max_ver":-1})", 400, "max_ver"},
      {"WriteDevPushRec", R"({"user_addr":"B","mid":"m3","push_key":"k","max_ver":1})", 404, R"(no device "m3")"},
      {"ReadDevPushRec", R"({"user_addr":"A","mid":"m3","push_key":""})", 400, "push_key is required"},
      {"ReadOnlineDevice", R"({"count":0})", 400, "count must be positive"},
      {"RemoveDevice", R"({"user_addr":"A","mid":""})", 400, "mid is required"},
  });
}

}  // namespace
