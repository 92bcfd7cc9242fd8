// Groups, their members, join requests, versions and dissolution, through
// HTTP; and the driver's group tasks against the server.
#include <utility>

#include "server/driver_fixture.h"

namespace {

using namespace testsupport;

// The "AddGroup" request as the driver builds it: members as (address, role).
std::string NewGroup(const std::string& addr, const std::vector<std::pair<std::string, std::int64_t>>& members,
                     std::int64_t max = 9999) {
  // Name "Room", Content "c" and the default max of 9999 are fixed here, so every ReadGroup
  // expectation in this file repeats those three values.
  data::RequestAddGroup request{.Addr = addr, .Name = "Room", .Content = "c", .MaxUserCnt = max};
  // Both the list and each entry name the group, so the server's checks that group_user belongs to
  // addr pass; the hand-written JSON requests below break one or the other to reach those
  // refusals.
  request.Users.GroupAddr = addr;
  for (const auto& [user, role] : members)
    request.Users.Users.push_back({.GroupAddr = addr, .UserAddr = user, .Nickname = "n" + user, .Role = role});
  return json::encode(request);
}

// Expected row of group "G" for a member who is in (InGroup 1) with the nickname NewGroup gives.
// Id is the row's own and is kept by a member who leaves and returns, as C keeps 3 in the test
// below.
models::GroupUsers Member(std::int64_t id, const std::string& user, std::int64_t role, std::int64_t version) {
  return {.Id = id, .GroupAddr = "G", .UserAddr = user, .Nickname = "n" + user, .InGroup = 1, .Role = role,
          .Version = version};
}

// A group "G" owned by A, with users A to D written.
class ServerGroups : public ::testing::Test {
 protected:
  // Every ServerGroups test starts from the same state: G at member version 1 and group version 1,
  // A its owner with role 0, and B to D known to the server but not members.
  ServerGroups() {
    f.AddUsers({"A", "B", "C", "D"});
    f.Run({{"AddGroup", NewGroup("G", {{"A", 0}}), 200, R"({"member_ver":1,"version":1})"}});
  }
  // One server for the constructor and the test body, so rows and versions carry over from one Run
  // to the next.
  ServerFixture f;
};

TEST(ServerGroupsCreate, CreatorOwnsMembersJoinAndVersionsStartAtOne) {
  ServerFixture f;
  f.AddUsers({"A", "B"});
  // UserCnt is 2, not 3: A appears twice in the request below but is counted once.
  const models::Groups room{.Id = 1, .Addr = "R", .Name = "Room", .Content = "c", .UserCnt = 2, .MaxUserCnt = 9999,
                            .Version = 1};
  // The refusals cover a repeated address, an empty address, an empty list, the creator's role, a
  // second owner, an unknown user, the role range, the member cap, a negative cap, g_type, and a
  // group_user naming another group at either level.
  f.Run({
      // The creator listed again keeps his one row.
      {"AddGroup", NewGroup("R", {{"A", 0}, {"B", 2}, {"A", 0}}), 200, R"({"member_ver":1,"version":1})"},
      {"ReadGroup", R"({"addr":"R"})", 200, Json(room)},
      {"ReadGroupVersion", R"({"group_addr":"R"})", 200,
       Json(models::GroupVersions{.Id = 1, .GroupAddr = "R", .MemberVer = 1})},
      {"ReadGroupUser", R"({"group_addr":"R","version":0})", 200,
       Json(std::vector{models::GroupUsers{.Id = 1, .GroupAddr = "R", .UserAddr = "A", .Nickname = "nA", .InGroup = 1,
                                           .Role = 0, .Version = 1},
                        models::GroupUsers{.Id = 2, .GroupAddr = "R", .UserAddr = "B", .Nickname = "nB", .InGroup = 1,
                                           .Role = 2, .Version = 1}})},
      {"AddGroup", NewGroup("R", {{"B", 0}}), 409, R"(group "R" exists)"},
      {"AddGroup", NewGroup("", {{"A", 0}}), 400, "addr is required"},
      {"AddGroup", NewGroup("S", {}), 400, "group_user lists no member"},
      {"AddGroup", NewGroup("S", {{"A", 2}}), 400, "the creator, must have role 0"},
      {"AddGroup", NewGroup("S", {{"A", 0}, {"B", 0}}), 400, R"("B" cannot have role 0: "A" owns group "S")"},
      {"AddGroup", NewGroup("S", {{"A", 0}, {"Z", 2}}), 404, R"(no user "Z")"},
      {"AddGroup", NewGroup("S", {{"A", 0}, {"B", 4}}), 400, "role 4 is not one of 0, 1, 2, 3"},
      {"AddGroup", NewGroup("S", {{"A", 0}, {"B", 2}}, 1), 409, R"(group "S" would have 2 members)"},
      {"AddGroup", NewGroup("S", {{"A", 0}}, -1), 400, "max_user_cnt must not be negative"},
      {"AddGroup",
       R"({"addr":"S","g_type":3,"group_user":{"group_addr":"S","group_user":[{"user_addr":"A","role":0}]}})", 400,
       "g_type 3 is not one of 0, 1"},
      {"AddGroup", R"({"addr":"S","group_user":{"group_addr":"R","group_user":[{"user_addr":"A","role":0}]}})", 400,
       R"(group_user is for group "R", not "S")"},
      {"AddGroup", R"({"addr":"S","group_user":{"group_user":[{"group_addr":"R","user_addr":"A","role":0}]}})", 400,
       R"(group_user lists "A" for group "R", not "S")"},
      // None of the refused groups was kept, not even in part.
      {"ReadGroup", R"({"addr":"S"})", 404, R"(no group "S")"},
      {"ReadGroupUser", R"({"group_addr":"S"})", 404, R"(no group "S")"},
      {"ReadGroup", R"({})", 400, "addr is required"},
      {"ReadGroupVersion", R"({"group_addr":"Q"})", 404, R"(no group "Q")"},
      {"ReadGroupVersion", R"({})", 400, "group_addr is required"},
  });
}

TEST_F(ServerGroups, MembersJoinChangeAndLeaveWithTheMemberVersion) {
  models::GroupUsers a = Member(1, "A", 0, 1);
  models::GroupUsers b = Member(2, "B", 2, 2);
  models::GroupUsers c = Member(3, "C", 2, 2);
  // B after ModifyGroupUser: the nickname and disturb it sent, and version 3, the member version
  // that change returns.
  models::GroupUsers bee = b;
  bee.Nickname = "bee";
  bee.Disturb = 1;
  bee.Version = 3;
  // C after removal: the row is kept with InGroup -1 and version 4, the member version the removal
  // returns.
  models::GroupUsers gone = c;
  gone.InGroup = -1;
  gone.Version = 4;
  // C added again with role 1: same Id 3, the new member version 5, and InGroup back to 1.
  models::GroupUsers back = Member(3, "C", 1, 5);
  // Member versions run 1 (A) to 2 (B and C added) to 3 (B modified) to 4 (C removed) to 5 (C
  // back). The group's own Version rises only on the add and the removal (2, then 3), which change
  // UserCnt; the nickname change leaves it alone. ReadGroupUser returns rows with a version above
  // the one asked, so version 1 gives B and C.
  f.Run({
      {"AddGroupUser", json::encode(data::GroupUsers{.GroupAddr = "G", .Users = {{.UserAddr = "B", .Nickname = "nB",
                                                                                   .Role = 2},
                                                                                  {.UserAddr = "C", .Nickname = "nC",
                                                                                   .Role = 2}}}),
       200, "2"},
      {"ReadGroup", R"({"addr":"G"})", 200,
       Json(models::Groups{.Id = 1, .Addr = "G", .Name = "Room", .Content = "c", .UserCnt = 3, .MaxUserCnt = 9999,
                           .Version = 2})},
      // Nothing new: neither a member again nor an empty list moves a version.
      {"AddGroupUser", R"({"group_addr":"G","group_user":[{"user_addr":"B","role":1}],"remove_join":false})", 200, "2"},
      {"AddGroupUser", R"({"group_addr":"G","group_user":[],"remove_join":false})", 200, "2"},
      {"ReadGroupUser", R"({"group_addr":"G","version":1})", 200, Json(std::vector{b, c})},
      {"ModifyGroupUser", R"({"group_addr":"G","user_addr":"B","nickname":"bee","disturb":1})", 200, "3"},
      {"ReadGroupUser", R"({"group_addr":"G","user_addr":"B"})", 200, Json(std::vector{bee})},
      {"RemoveGroupUser", R"({"group_addr":"G","user_addrs":["C"]})", 200, "4"},
      // The removed member's row stays, so that a reader after version 3 sees him go.
      {"ReadGroupUser", R"({"group_addr":"G","version":3})", 200, Json(std::vector{gone})},
      {"ReadGroupUser", R"({"group_addr":"G","version":0,"count":2})", 200, Json(std::vector{a, bee})},
      {"ReadGroup", R"({"addr":"G"})", 200,
       Json(models::Groups{.Id = 1, .Addr = "G", .Name = "Room", .Content = "c", .UserCnt = 2, .MaxUserCnt = 9999,
                           .Version = 3})},
      {"AddGroupUser", R"({"group_addr":"G","group_user":[{"user_addr":"C","nickname":"nC","role":1}]})", 200, "5"},
      {"ReadGroupUser", R"({"group_addr":"G","user_addr":"C"})", 200, Json(std::vector{back})},
      {"ReadGroupVersion", R"({"group_addr":"G"})", 200,
       Json(models::GroupVersions{.Id = 1, .GroupAddr = "G", .MemberVer = 5})},
  });
}

TEST_F(ServerGroups, MembershipIsCheckedAndTheOwnerStays) {
  // B is added without a nickname, so his expected row below has none, unlike the "nB" that Member
  // gives.
  f.Run({{"AddGroupUser", R"({"group_addr":"G","group_user":[{"user_addr":"B","role":2}]})", 200, "2"}});
  // The first removal lists B before A, yet B is still a member at the end: a refused request
  // changes nothing, not even the members it named before the failing one.
  const std::vector<Step> refused = {
      {"RemoveGroupUser", R"({"group_addr":"G","user_addrs":["B","A"]})", 409,
       R"("A" owns group "G" and cannot be removed)"},
      {"RemoveGroupUser", R"({"group_addr":"G","user_addrs":["C"]})", 403, R"("C" is not a member of group "G")"},
      {"RemoveGroupUser", R"({"group_addr":"G","user_addrs":["Z"]})", 404, R"(no user "Z")"},
      {"RemoveGroupUser", R"({"group_addr":"G","user_addrs":[""]})", 400, "an address of user_addrs is required"},
      {"RemoveGroupUser", R"({"group_addr":"Q","user_addrs":["B"]})", 404, R"(no group "Q")"},
      {"ModifyGroupUser", R"({"group_addr":"G","user_addr":"C","nickname":"x"})", 403,
       R"("C" is not a member of group "G")"},
      {"ModifyGroupUser", R"({"group_addr":"G","user_addr":"B","role":0})", 409, R"("B" cannot have role 0)"},
      {"ModifyGroupUser", R"({"group_addr":"G","user_addr":"A","role":1})", 409, R"("A" owns group "G")"},
      {"ModifyGroupUser", R"({"group_addr":"G","user_addr":"B","role":9})", 400, "role 9 is not one of 0, 1, 2, 3"},
      {"ModifyGroupUser", R"({"group_addr":"G","user_addr":"B","disturb":3})", 400, "disturb 3"},
      {"ModifyGroupUser", R"({"group_addr":"G"})", 400, "user_addr is required"},
      {"AddGroupUser", R"({"group_addr":"G","group_user":[{"user_addr":"C","role":0}]})", 400,
       R"("C" cannot have role 0: "A" owns group "G")"},
      {"AddGroupUser", R"({"group_addr":"G","group_user":[{"group_addr":"H","user_addr":"C","role":2}]})", 400,
       R"(group_user lists "C" for group "H")"},
      {"AddGroupUser", R"({"group_addr":"G","group_user":[{"user_addr":"C","role":2},{"user_addr":"Z","role":2}]})",
       404, R"(no user "Z")"},
      {"AddGroupUser", R"({"group_addr":"","group_user":[]})", 400, "group_addr is required"},
      {"ReadGroupUser", R"({"group_addr":"G","user_addr":"C"})", 404, R"("C" has never been in group "G")"},
      {"ReadGroupUser", R"({"group_addr":"G","user_addr":"Z"})", 404, R"(no user "Z")"},
      {"ReadGroupUser", R"({"group_addr":"G","version":-1})", 400, "version must not be negative"},
      {"ReadGroupUser", R"({"group_addr":"G","count":-1})", 400, "count must not be negative"},
  };
  // Each step runs on its own; the read after it shows the combined effect of all of them.
  f.Run(refused);
  // Every refusal left the group as it was: B is still in, C never came.
  f.Run({
      {"ReadGroupUser", R"({"group_addr":"G","version":0})", 200,
       Json(std::vector{Member(1, "A", 0, 1), models::GroupUsers{.Id = 2, .GroupAddr = "G", .UserAddr = "B",
                                                                 .InGroup = 1, .Role = 2, .Version = 2}})},
      {"ReadGroupVersion", R"({"group_addr":"G"})", 200,
       Json(models::GroupVersions{.Id = 1, .GroupAddr = "G", .MemberVer = 2})},
  });
}

TEST_F(ServerGroups, MaxUserCountHoldsTheMembers) {
  // ModifyGroup returns the group's Version. It goes 1 to 2 here, to 3 when B joins, and to 4 when
  // B leaves, so the last modify returns 5. The cap of 1 is refused while G has two members and
  // accepted once B is gone.
  f.Run({
      {"ModifyGroup", R"({"addr":"G","max_user_cnt":2,"msg_visible_range":null,"time":0})", 200, "2"},
      {"AddGroupUser", R"({"group_addr":"G","group_user":[{"user_addr":"B","role":2}]})", 200, "2"},
      {"AddGroupUser", R"({"group_addr":"G","group_user":[{"user_addr":"C","role":2}]})", 409,
       R"(group "G" would have 3 members, more than its max_user_cnt 2)"},
      {"ModifyGroup", R"({"addr":"G","max_user_cnt":1})", 409, "would have 2 members"},
      {"RemoveGroupUser", R"({"group_addr":"G","user_addrs":["B"]})", 200, "3"},
      {"ModifyGroup", R"({"addr":"G","max_user_cnt":1})", 200, "5"},
  });
}

TEST_F(ServerGroups, ModifyGroupSetsWhatItSendsAndDissolvingIsFinal) {
  f.Run({
      {"AddGroupUser", R"({"group_addr":"G","group_user":[{"user_addr":"B","role":2}]})", 200, "2"},
      {"WriteGroupJoinRequest", R"({"group_addr":"G","FromAddr":"C","Content":"hi","State":null})", 200, "1"},
      // As the driver sends it: status 0 and a null msg_visible_range.
      {"ModifyGroup", R"({"addr":"G","name":"New","status":0,"msg_visible_range":null,"time":0})", 200, "3"},
      {"ModifyGroup", R"({"addr":"G","msg_visible_range":2,"conf_new_member_history":7,"pinned_msg_list":""})", 200,
       "4"},
      {"ReadGroup", R"({"addr":"G"})", 200,
       Json(models::Groups{.Id = 1, .Addr = "G", .Name = "New", .Content = "c", .UserCnt = 2, .MaxUserCnt = 9999,
                           .MsgVisibleRange = 2, .ConfNewMemberHistory = 7, .Version = 4})},
      {"ModifyGroup", R"({"addr":"G","status":2})", 400, "status 2 is not one of 0, 1"},
      {"ModifyGroup", R"({"addr":"G","g_type":2})", 400, "g_type 2"},
      {"ModifyGroup", R"({"addr":"G","conf_new_member_history":5})", 400, "conf_new_member_history 5"},
      {"ModifyGroup", R"({"addr":"G","max_user_cnt":-3})", 400, "max_user_cnt must not be negative"},
      {"ModifyGroup", R"({"addr":"Q","name":"x"})", 404, R"(no group "Q")"},
      {"ModifyGroup", R"({"name":"x"})", 400, "addr is required"},
      {"ModifyGroup", R"({"addr":"G","status":1})", 200, "5"},
  });
  // Every write to G after dissolution is refused with this same message.
  const std::string dissolved = R"(group "G" is dissolved)";
  // After dissolution the versions stay frozen at JoinVer 1 and MemberVer 2, and the reads still
  // answer.
  f.Run({
      {"ReadGroup", R"({"addr":"G"})", 200,
       Json(models::Groups{.Id = 1, .Addr = "G", .Name = "New", .Content = "c", .UserCnt = 2, .MaxUserCnt = 9999,
                           .Status = 1, .MsgVisibleRange = 2, .ConfNewMemberHistory = 7, .Version = 5})},
      // The driver sends status 0 unless told otherwise: that does not revive it.
      {"ModifyGroup", R"({"addr":"G","status":0})", 409, dissolved},
      {"ModifyGroup", R"({"addr":"G","status":1})", 409, dissolved},
      {"AddGroupUser", R"({"group_addr":"G","group_user":[{"user_addr":"D","role":2}]})", 409, dissolved},
      {"RemoveGroupUser", R"({"group_addr":"G","user_addrs":["B"]})", 409, dissolved},
      {"ModifyGroupUser", R"({"group_addr":"G","user_addr":"B","nickname":"x"})", 409, dissolved},
      {"WriteGroupJoinRequest", R"({"group_addr":"G","FromAddr":"C","State":2})", 409, dissolved},
      // What it was can still be read.
      {"ReadGroupVersion", R"({"group_addr":"G"})", 200,
       Json(models::GroupVersions{.Id = 1, .GroupAddr = "G", .JoinVer = 1, .MemberVer = 2})},
      {"ReadGroupUser", R"({"group_addr":"G","user_addr":"B"})", 200,
       Json(std::vector{models::GroupUsers{.Id = 2, .GroupAddr = "G", .UserAddr = "B", .InGroup = 1, .Role = 2,
                                           .Version = 2}})},
      {"ReadGroupJoinRequests", R"({"group_addr":"G","version":0,"count":0})", 200,
       Json(std::vector{models::GroupJoinRequests{.Id = 1, .GroupAddr = "G", .FromAddr = "C", .Content = "hi",
                                                  .Version = 1}})},
  });
}

TEST_F(ServerGroups, JoinRequestsAreOnePerApplicantAndSettledByAdding) {
  // B's request has Id 1 and join version 1; C's, with null content, has Id 2 and version 2.
  const models::GroupJoinRequests b{.Id = 1, .GroupAddr = "G", .FromAddr = "B", .Content = "let me in", .Version = 1};
  const models::GroupJoinRequests c{.Id = 2, .GroupAddr = "G", .FromAddr = "C", .Version = 2};
  // Each change to B's one request raises its version: refused (State 2) is 3, reopened (State 0)
  // is 4, and agreed when B is added is 5.
  models::GroupJoinRequests refused = b;
  refused.State = 2;
  refused.Version = 3;
  models::GroupJoinRequests again = refused;
  again.State = 0;
  again.Version = 4;
  models::GroupJoinRequests agreed = again;
  agreed.State = 1;
  agreed.Version = 5;
  // WriteGroupJoinRequest returns the request's Id, not its version: B's refusal answers "1" even
  // though the version becomes 3. Reads of requests return those with a version above the one
  // asked, so version 1 gives only C's. A count of 1 keeps only the first.
  f.Run({
      {"WriteGroupJoinRequest", R"({"group_addr":"G","FromAddr":"B","Content":"let me in","State":null})", 200, "1"},
      {"WriteGroupJoinRequest", R"({"group_addr":"G","FromAddr":"C","Content":null,"State":null})", 200, "2"},
      {"ReadGroupJoinRequest", R"({"group_addr":"G","user_addr":"B"})", 200, Json(b)},
      {"ReadGroupJoinRequests", R"({"group_addr":"G","version":0,"count":0})", 200, Json(std::vector{b, c})},
      {"ReadGroupJoinRequests", R"({"group_addr":"G","version":1,"count":0})", 200, Json(std::vector{c})},
      {"ReadGroupJoinRequests", R"({"group_addr":"G","version":0,"count":1})", 200, Json(std::vector{b})},
      {"WriteGroupJoinRequest", R"({"group_addr":"G","FromAddr":"B","Content":null,"State":2})", 200, "1"},
      {"ReadGroupJoinRequest", R"({"group_addr":"G","user_addr":"B"})", 200, Json(refused)},
      // Applying again reopens the one request, its text kept.
      {"WriteGroupJoinRequest", R"({"group_addr":"G","FromAddr":"B","Content":null,"State":null})", 200, "1"},
      {"ReadGroupJoinRequest", R"({"group_addr":"G","user_addr":"B"})", 200, Json(again)},
      // Adding the applicant agrees to his request, or with remove_join removes it.
      {"AddGroupUser", R"({"group_addr":"G","group_user":[{"user_addr":"B","role":2}],"remove_join":false})", 200,
       "2"},
      {"ReadGroupJoinRequest", R"({"group_addr":"G","user_addr":"B"})", 200, Json(agreed)},
      {"AddGroupUser", R"({"group_addr":"G","group_user":[{"user_addr":"C","role":2}],"remove_join":true})", 200,
       "3"},
      {"ReadGroupJoinRequest", R"({"group_addr":"G","user_addr":"C"})", 404, R"(no join request of "C" to group "G")"},
      {"ReadGroupVersion", R"({"group_addr":"G"})", 200,
       Json(models::GroupVersions{.Id = 1, .GroupAddr = "G", .JoinVer = 6, .MemberVer = 3})},
      // Agreeing is recorded and admits nobody: the request names no one who may agree.
      // C's number is free again.
      {"WriteGroupJoinRequest", R"({"group_addr":"G","FromAddr":"D","Content":"me","State":null})", 200, "2"},
      {"WriteGroupJoinRequest", R"({"group_addr":"G","FromAddr":"D","Content":null,"State":1})", 200, "2"},
      {"ReadGroupUser", R"({"group_addr":"G","user_addr":"D"})", 404, R"("D" has never been in group "G")"},
  });
  // Each refusal names the check it failed: a member applying, an answer with no request, a State
  // out of range, an unknown or empty applicant, and an unknown group.
  f.Run({
      {"WriteGroupJoinRequest", R"({"group_addr":"G","FromAddr":"A","Content":null,"State":null})", 409,
       R"("A" is already a member of group "G")"},
      {"WriteGroupJoinRequest", R"({"group_addr":"G","FromAddr":"A","Content":null,"State":1})", 404,
       R"(no join request of "A" to group "G" to answer)"},
      {"WriteGroupJoinRequest", R"({"group_addr":"G","FromAddr":"D","State":3})", 400, "State 3 is not one of 0, 1, 2"},
      {"WriteGroupJoinRequest", R"({"group_addr":"G","FromAddr":"Z"})", 404, R"(no user "Z")"},
      {"WriteGroupJoinRequest", R"({"group_addr":"G","FromAddr":""})", 400, "FromAddr is required"},
      {"WriteGroupJoinRequest", R"({"group_addr":"Q","FromAddr":"D"})", 404, R"(no group "Q")"},
      {"ReadGroupJoinRequest", R"({"group_addr":"G","user_addr":"A"})", 404, R"(no join request of "A")"},
      {"ReadGroupJoinRequest", R"({"group_addr":"G","user_addr":""})", 400, "user_addr is required"},
      {"ReadGroupJoinRequests", R"({"group_addr":"G","version":-1,"count":0})", 400, "version must not be negative"},
      {"ReadGroupJoinRequests", R"({"group_addr":"Q","version":0,"count":0})", 404, R"(no group "Q")"},
  });
}

using DriverGroupTasks = DriverAgainstServer;

TEST_F(DriverGroupTasks, TheTeamsGroupFromCreationToDissolution) {
  // Users with indexes 0 to 2 are written through the driver's "修改用户" entry; each writes one line.
  for (const char* user : {"0", "1", "2"})
    ASSERT_EQ(RunEntry(std::string(R"({"操作":"修改用户","用户索引":)") + user + "}").size(), 1u);
  EXPECT_EQ(RunEntry(R"({"操作":"创建群","用户索引":0,"用户集":[1],"名称":"Room"})"), Lines{"|0|创建群"});
  // The driver keeps the created group in slot 0 of its resource store, with its server address
  // and version.
  const auto created = h.f.test.resource.Group(0);
  ASSERT_TRUE(created);
  const std::string g = created->GroupAddr;
  EXPECT_EQ(g.size(), 32u);
  EXPECT_EQ(created->Version, 1);
  // Driver user addresses are "U" plus the index, so substr(1) gives the store index, e.g. "U1" is
  // 1.
  const auto member = [&](std::int64_t id, const std::string& user, std::int64_t role, std::int64_t version) {
    // The nickname the user has in the store ("修改用户" gave it one).
    const auto stored = h.f.test.resource.User(static_cast<std::size_t>(std::stoi(user.substr(1))));
    return models::GroupUsers{.Id = id, .GroupAddr = g, .UserAddr = user, .Nickname = stored->Nickname,
                              .InGroup = 1, .Role = role, .Version = version};
  };
  // U1 joined at creation with Id 2. The nickname "pal" comes from "修改群成员" at member version 3. U2
  // is added as Id 3 at member version 2.
  models::GroupUsers pal = member(2, "U1", 2, 3);
  pal.Nickname = "pal";
  models::GroupUsers u2 = member(3, "U2", 2, 2);
  // U2's request is the group's first, with Id 1 and join version 1; the refusal below raises
  // JoinVer to 2.
  const models::GroupJoinRequests asked{.Id = 1, .GroupAddr = g, .FromAddr = "U2", .Content = "again", .Version = 1};

  EXPECT_EQ(RunEntry(R"({"操作":"修改群","名称":"New"})"), Lines{"|0|修改群[" + g + "]"});
  EXPECT_EQ(RunEntry(R"({"操作":"获取群","用户索引":0})"), Lines{"|0|获取群"});
  // The "获取群" just above refreshed slot 0, so it shows the version 2 that "修改群" gave.
  EXPECT_EQ(h.f.test.resource.Group(0)->Version, 2);
  EXPECT_EQ(RunEntry(R"({"操作":"增加群成员","用户集":[2]})"), Lines{"|0|增加群成员[" + g + "]"});
  EXPECT_EQ(RunEntry(R"({"操作":"修改群成员","用户索引":1,"名称":"pal"})"), Lines{"|0|修改群成员[" + g + "][U1]"});
  // Rows after member version 1 come one per line in version order: U2 at 2, then U1 at 3.
  EXPECT_EQ(RunEntry(R"({"操作":"读取群成员","版本":1})"),
            (Lines{"|0|读取群成员[" + g + "]" + Json(u2), "|0|读取群成员[" + g + "]" + Json(pal)}));
  EXPECT_EQ(RunEntry(R"({"操作":"查询群成员","用户索引":1})"), Lines{"|0|查询群成员" + Json(std::vector{pal})});
  EXPECT_EQ(RunEntry(R"({"操作":"删除群成员","用户集":[2]})"), Lines{"|0|删除群成员[" + g + "]"});
  EXPECT_EQ(RunEntry(R"({"操作":"写入入群申请","用户索引":2,"内容":"again"})"), Lines{"|0|写入入群申请[" + g + "][2]"});
  EXPECT_EQ(RunEntry(R"({"操作":"查询入群申请","用户索引":2})"), Lines{"|0|查询入群申请[2]" + Json(asked)});
  EXPECT_EQ(RunEntry(R"({"操作":"读取入群申请","用户索引":0})"), Lines{"|0|读取入群申请[0]" + Json(asked)});
  EXPECT_EQ(RunEntry(R"({"操作":"写入入群申请","用户索引":2,"状态":2})"), Lines{"|0|写入入群申请[" + g + "][2]"});
  // Member versions: 1 at creation, 2 when U2 is added, 3 when U1 is renamed, 4 when U2 is
  // removed.
  EXPECT_EQ(RunEntry(R"({"操作":"读取群版本"})"),
            Lines{"|0|读取群版本 - " +
                  Json(models::GroupVersions{.Id = 1, .GroupAddr = g, .JoinVer = 2, .MemberVer = 4})});

  // A member the server does not have in the group fails the run.
  EXPECT_EQ(RunEntry(R"({"操作":"删除群成员","用户集":[2]})", false),
            (Lines{"▲|0|请求失败，失败应答[test_model][\"U2\" is not a member of group \"" + g +
                       "\"] - {RemoveGroupUser {\"group_addr\":\"" + g + "\",\"user_addrs\":[\"U2\"]}}",
                   "▲|0|删除群成员失败"}));

  // "状态":1 dissolves the group, as status 1 does on the server. "获取群" then brings the status into
  // slot 0.
  EXPECT_EQ(RunEntry(R"({"操作":"修改群","状态":1})"), Lines{"|0|修改群[" + g + "]"});
  EXPECT_EQ(RunEntry(R"({"操作":"获取群","用户索引":0})"), Lines{"|0|获取群"});
  EXPECT_EQ(h.f.test.resource.Group(0)->Status, 1);
  // A dissolved group is still read; the driver itself stops the thread.
  EXPECT_EQ(RunEntry(R"({"操作":"读取群版本"})"),
            (Lines{"▲|0|群已经解散", "|0|读取群版本 - " + Json(models::GroupVersions{.Id = 1, .GroupAddr = g,
                                                                                        .JoinVer = 2, .MemberVer = 4})}));
}

TEST_F(DriverGroupTasks, GetGroupCreatesTheTeamsGroupWhenTheSlotIsEmpty) {
  // Only user 1 is written, so U2 does not exist on the server.
  ASSERT_EQ(RunEntry(R"({"操作":"修改用户","用户索引":1})").size(), 1u);
  EXPECT_EQ(RunEntry(R"({"操作":"获取群","用户索引":1})"), Lines{"|0|创建群"});
  const auto group = h.f.test.resource.Group(0);
  ASSERT_TRUE(group);
  // The group "获取群" created holds only its creator: UserCnt 1, name "Test0".
  server.Run({{"ReadGroup", json::encode(data::QueryGroup{group->GroupAddr}), 200,
               Json(models::Groups{.Id = 1, .Addr = group->GroupAddr, .Name = "Test0", .UserCnt = 1,
                                   .MaxUserCnt = 9999, .Version = 1})}});
  // A user the server never heard of cannot be a member.
  EXPECT_EQ(RunEntry(R"({"操作":"增加群成员","用户集":[2]})", false),
            (Lines{"▲|0|请求失败，失败应答[test_model][no user \"U2\"] - {AddGroupUser {\"group_addr\":\"" +
                       group->GroupAddr + "\",\"group_user\":[{\"group_addr\":\"" + group->GroupAddr +
                       "\",\"user_addr\":\"U2\",\"nickname\":\"n2\",\"avatar_id\":0,\"avatar_url\":\"\","
                       "\"content\":\"\",\"role\":2,\"permission\":0,\"msg_min_id\":0,\"disturb\":0}],"
                       "\"remove_join\":false}}",
                   "▲|0|增加群成员失败"}));
}

}  // namespace
