// One-to-one and group messages, their operations, clearing and versions.
#include <chrono>
#include <limits>
#include <set>
#include <thread>

#include "server/driver_fixture.h"

namespace {

using namespace testsupport;

json::Bytes Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string SingleMsg(const std::string& from, const std::string& to, std::string_view content,
                      const std::string& key = "") {
  return json::encode(
      data::RequestAddSingleMsg{.FromAddr = from, .ToAddr = to, .MsgKey = key, .Content = Bytes(content)});
}

std::string GroupMsg(const std::string& from, const std::string& group, std::string_view content) {
  return json::encode(data::RequestAddGroupMsg{.FromAddr = from, .GroupAddr = group, .Content = Bytes(content)});
}

std::string Op(const std::string& key, std::int64_t type, std::int64_t min, std::int64_t max) {
  return json::encode(data::MsgOp{.MsgKey = key, .MsgMinId = min, .MsgMaxId = max, .OpType = type, .OpTime = 5});
}

// The messages a read answers, after checking what the server makes up
// itself: a distinct object id, the creation time (no later than the last
// change), and for one-to-one messages the send time. These are then
// zeroed, and a read time that is set shows as 1, so that the rest
// compares exactly.
template <class Msg>
std::string Messages(ServerFixture& f, const std::string& type, const std::string& request) {
  // Posts the read and expects code 200; the reply's raw body is then decoded into the concrete
  // message type, so a field the server adds or renames makes the encode at the end differ from
  // the expected list.
  const Reply reply = f.Post(type, request);
  EXPECT_EQ(reply.code, 200) << reply.message;
  std::vector<Msg> messages;
  // json::decode yields a false value on success, so a body that does not parse as a list of Msg
  // fails here and leaves messages empty.
  EXPECT_FALSE(json::decode(reply.raw, messages)) << reply.raw;
  std::set<std::string> ids;
  for (Msg& m : messages) {
    EXPECT_FALSE(m.ID.isZero());
    ids.insert(m.ID.hex());
    EXPECT_FALSE(m.CreateAt.isZero());
    EXPECT_LE(m.CreateAt.unixSeconds, m.UpdateAt.unixSeconds);
    m.ID = {};
    m.CreateAt = m.UpdateAt = {};
    // Only message types with a SendTime member run this block, so the same helper serves
    // one-to-one and group reads.
    if constexpr (requires { m.SendTime; }) {
      EXPECT_GT(m.SendTime, 0);
      if (m.ReadTime != 0) {
        EXPECT_GE(m.ReadTime, m.SendTime);
        m.ReadTime = 1;
      }
      m.SendTime = 0;
    }
  }
  // The set drops repeated hex ids, so a size below the message count means two messages share an
  // object id.
  EXPECT_EQ(ids.size(), messages.size()) << "object ids repeat in " << reply.raw;
  return json::encode(messages);
}

// Builds the expected ReadMessageVersion answer; note that max comes before min. The id defaults
// to 1: a key never written answers id 0, and keys get ids in the order they were first written,
// so A_B, A_C and A_A in the first test get 1, 2 and 3.
std::string Version(const std::string& key, std::int64_t max, std::int64_t min, std::int64_t op, std::int64_t id = 1) {
  return Json(models::MessageVersions{.Id = id, .MsgKey = key, .MsgMaxId = max, .MsgMinId = min, .OpVer = op});
}

// Message numbers count per conversation key, not per sender: B writing to A continues A_B at 2,
// while C writing to A starts A_C at 1.
TEST(ServerMessages, OneToOneMessagesAreNumberedPerConversationWhicheverSideWrites) {
  ServerFixture f;
  f.AddUsers({"A", "B", "C"});
  // A key with no messages answers all zeros, its id included. The message with msg_type 17 and
  // is_old 1 keeps both fields, as the voice message below shows.
  f.Run({
      {"ReadMessageVersion", R"({"msg_key":"A_B"})", 200, Version("A_B", 0, 0, 0, 0)},
      {"AddSingleMsg", SingleMsg("A", "B", "hi"), 200, "1"},
      {"AddSingleMsg", SingleMsg("B", "A", "yo", "A_B"), 200, "2"},
      {"AddSingleMsg", SingleMsg("C", "A", "hey"), 200, "1"},
      {"AddSingleMsg", SingleMsg("A", "A", "note to self"), 200, "1"},
      {"AddSingleMsg",
       json::encode(data::RequestAddSingleMsg{
           .FromAddr = "A", .ToAddr = "B", .Content = Bytes("v"), .MsgType = 17, .IsOld = 1, .Time = 9}),
       200, "3"},
      {"ReadMessageVersion", R"({"msg_key":"A_B"})", 200, Version("A_B", 3, 0, 0)},
      {"ReadMessageVersion", R"({"msg_key":"A_C"})", 200, Version("A_C", 1, 0, 0, 2)},
      {"ReadMessageVersion", R"({"msg_key":"A_A"})", 200, Version("A_A", 1, 0, 0, 3)},
  });
  // Expected messages hold only what survives Messages: ids and times zeroed, and a ReadTime of 0
  // because no read operation has run yet.
  const mongo::SingleMsg hi{.MsgKey = "A_B", .MsgID = 1, .FromAddr = "A", .ToAddr = "B", .Content = Bytes("hi")};
  const mongo::SingleMsg yo{.MsgKey = "A_B", .MsgID = 2, .FromAddr = "B", .ToAddr = "A", .Content = Bytes("yo")};
  const mongo::SingleMsg voice{
      .MsgKey = "A_B", .MsgID = 3, .FromAddr = "A", .ToAddr = "B", .Content = Bytes("v"), .MsgType = 17, .IsOld = 1};
  // min 0 and max 0 read the whole conversation; min 2 with max 0 reads from 2 to the end; a range
  // past the last message, 4 to 9, answers an empty list rather than an error; B and C never
  // wrote, so their read is empty too.
  const struct {
    std::string request;
    std::vector<mongo::SingleMsg> expected;
  } reads[] = {
      {R"({"from_addr":"A","to_addr":"B","msg_key":"","min":0,"max":0})", {hi, yo, voice}},
      {R"({"from_addr":"B","to_addr":"A","msg_key":"A_B","min":2,"max":0})", {yo, voice}},
      {R"({"from_addr":"A","to_addr":"B","msg_key":"","min":1,"max":2})", {hi, yo}},
      {R"({"from_addr":"A","to_addr":"B","msg_key":"","min":4,"max":9})", {}},
      {R"({"from_addr":"B","to_addr":"C","msg_key":"","min":0,"max":0})", {}},
  };
  for (const auto& read : reads) {
    SCOPED_TRACE(read.request);
    EXPECT_EQ(Messages<mongo::SingleMsg>(f, "ReadSingleMsg", read.request), json::encode(read.expected));
  }
  // The key must name the smaller address first, so B_A is refused even though it names the same
  // pair as A_B. The content "not base64!" fails to decode as the request itself.
  f.Run({
      {"AddSingleMsg", SingleMsg("A", "Z", "hi"), 404, R"(no user "Z")"},
      {"AddSingleMsg", SingleMsg("", "B", "hi"), 400, "from_addr is required"},
      {"AddSingleMsg", SingleMsg("A", "", "hi"), 400, "to_addr is required"},
      {"AddSingleMsg", SingleMsg("A", "B", "hi", "A_C"), 403, R"(msg_key "A_C" is not the chat of "A" and "B")"},
      {"AddSingleMsg", SingleMsg("A", "B", "hi", "B_A"), 403, R"(msg_key "B_A" is not the chat of "A" and "B")"},
      {"AddSingleMsg", SingleMsg("A", "B", ""), 400, "content is required"},
      {"AddSingleMsg", R"({"from_addr":"A","to_addr":"B","content":"aGk=","msg_type":2})", 400,
       "msg_type 2 is not one of 0, 1, 3, 17, 18, 20, 21, 50, 100"},
      {"AddSingleMsg", R"({"from_addr":"A","to_addr":"B","content":"aGk=","is_old":2})", 400, "is_old 2"},
      {"AddSingleMsg", R"({"from_addr":"A","to_addr":"B","content":"not base64!"})", 400, "is not its request"},
      {"ReadSingleMsg", R"({"from_addr":"A","to_addr":"C","msg_key":"A_B"})", 403,
       R"(msg_key "A_B" is not the chat of "A" and "C")"},
      {"ReadSingleMsg", R"({"from_addr":"A","to_addr":"Z"})", 404, R"(no user "Z")"},
      {"ReadSingleMsg", R"({"from_addr":"A","to_addr":"B","min":3,"max":2})", 400, "min must not be above max"},
      {"ReadSingleMsg", R"({"from_addr":"A","to_addr":"B","min":-1})", 400, "must not be negative"},
      {"ReadMessageVersion", R"({"msg_key":""})", 400, "msg_key is required"},
      {"ReadMessageVersion", R"({"msg_key":"B_A"})", 400, R"(msg_key "B_A" must name the smaller address first)"},
      {"ReadMessageVersion", R"({"msg_key":"A_Z"})", 404, R"(msg_key "A_Z" names neither a group nor two users)"},
      {"ReadMessageVersion", R"({"msg_key":"AB"})", 404, "names neither a group nor two users"},
      {"ReadMessageVersion", R"({"msg_key":"A_"})", 404, "names neither a group nor two users"},
      // Nothing of the refused requests was kept.
      {"ReadMessageVersion", R"({"msg_key":"A_B"})", 200, Version("A_B", 3, 0, 0)},
  });
}

// Operation types 0 to 3 act on an inclusive id range; each accepted one returns the next
// operation version of the key.
TEST(ServerMessages, OperationsChangeTheirRangeAndMoveTheOperationVersion) {
  ServerFixture f;
  f.AddUsers({"A", "B", "C"});
  // Four messages A to B, numbered 1 to 4; their replies are not checked here.
  for (const char* text : {"one", "two", "three", "four"}) f.Post("AddSingleMsg", SingleMsg("A", "B", text));
  // Type 1 on 1..2 sets read times, type 2 revokes 3, type 3 removes 2..4. The last step revokes
  // 4, which is already removed.
  f.Run({
      {"WriteSingleMsgOp", Op("A_B", 0, 1, 4), 200, "1"},  // delivered: no message changes
      {"WriteSingleMsgOp", Op("A_B", 1, 1, 2), 200, "2"},
      {"WriteSingleMsgOp", Op("A_B", 2, 3, 3), 200, "3"},
      {"WriteSingleMsgOp", Op("A_B", 3, 2, 4), 200, "4"},
      {"WriteSingleMsgOp", Op("A_B", 2, 4, 4), 200, "5"},  // a removed message stays removed
      {"ReadMessageVersion", R"({"msg_key":"A_B"})", 200, Version("A_B", 4, 0, 5)},
  });
  // Builds an expected A-to-B message in A_B with the state and normalised read time that the
  // operations above leave.
  const auto message = [](std::int64_t id, std::string_view content, std::int8_t state, std::int64_t read) {
    return mongo::SingleMsg{.MsgKey = "A_B",
                            .MsgID = id,
                            .FromAddr = "A",
                            .ToAddr = "B",
                            .Content = Bytes(content),
                            .State = state,
                            .ReadTime = read};
  };
  // Message 1 is only read. Message 2 was read and then removed, so it keeps its read time, loses
  // its content and has state 2. Messages 3 and 4 end removed (state 2) with empty content and no
  // read time.
  EXPECT_EQ(Messages<mongo::SingleMsg>(f, "ReadSingleMsg", R"({"from_addr":"B","to_addr":"A"})"),
            json::encode(std::vector{message(1, "one", 0, 1), message(2, "", 2, 1), message(3, "", 2, 0),
                                     message(4, "", 2, 0)}));
  // Every refused operation leaves the version as it was: the final read still shows operation
  // version 5. A revocation over two ids is refused, and so is a range past the last message 4, or
  // any range in A_C, whose last message is 0.
  f.Run({
      {"WriteSingleMsgOp", Op("A_B", 4, 1, 1), 400, "op_type 4 is not one of 0, 1, 2, 3"},
      {"WriteSingleMsgOp", Op("A_B", 2, 1, 2), 400, "a revocation names one message"},
      {"WriteSingleMsgOp", Op("A_B", 1, 0, 2), 400, "msg_min_id must be at least 1"},
      {"WriteSingleMsgOp", Op("A_B", 1, 3, 2), 400, "msg_max_id must not be below msg_min_id"},
      {"WriteSingleMsgOp", Op("A_B", 1, 3, 5), 404, R"(no message 5 in "A_B", whose last is 4)"},
      {"WriteSingleMsgOp", Op("A_C", 1, 1, 1), 404, R"(no message 1 in "A_C", whose last is 0)"},
      {"WriteSingleMsgOp", Op("B_A", 1, 1, 1), 400, "must name the smaller address first"},
      {"WriteSingleMsgOp", Op("A_Z", 1, 1, 1), 404, "names neither a group nor two users"},
      {"WriteSingleMsgOp", Op("", 1, 1, 1), 400, "msg_key is required"},
      {"WriteSingleMsgOp", R"({"msg_key":"A_B","msg_min_id":1,"msg_max_id":1,"op_type":1})", 400,
       "op_time is required"},
      {"ReadMessageVersion", R"({"msg_key":"A_B"})", 200, Version("A_B", 4, 0, 5)},
  });
}

// Clearing returns the highest id it dropped, or null when nothing is held.
TEST(ServerMessages, ClearingDropsWhatIsHeldAndNumberingGoesOn) {
  ServerFixture f;
  f.AddUsers({"A", "B"});
  // The clear answers 2, the last id held. The version then shows min 2 and operation version 2,
  // so clearing counts as an operation after the read op at 1. Operations reaching id 2 or below
  // are refused; message 3 still follows on from 2, and an op on 3 alone is accepted as version 3.
  f.Run({
      {"ClearSingleMsg", R"({"msg_key":"A_B"})", 200, "null"},  // nothing to clear
      {"AddSingleMsg", SingleMsg("A", "B", "one"), 200, "1"},
      {"AddSingleMsg", SingleMsg("B", "A", "two"), 200, "2"},
      {"WriteSingleMsgOp", Op("A_B", 1, 1, 1), 200, "1"},
      {"ClearSingleMsg", R"({"msg_key":"A_B","time":3})", 200, "2"},
      {"ClearSingleMsg", R"({"msg_key":"A_B"})", 200, "null"},
      {"ReadMessageVersion", R"({"msg_key":"A_B"})", 200, Version("A_B", 2, 2, 2)},
      {"WriteSingleMsgOp", Op("A_B", 1, 2, 2), 404, R"(the messages of "A_B" up to 2 were cleared)"},
      {"AddSingleMsg", SingleMsg("A", "B", "three"), 200, "3"},
      {"WriteSingleMsgOp", Op("A_B", 1, 2, 3), 404, "up to 2 were cleared"},
      {"WriteSingleMsgOp", Op("A_B", 1, 3, 3), 200, "3"},
      {"ClearSingleMsg", R"({"msg_key":"B_A"})", 400, "must name the smaller address first"},
      {"ClearSingleMsg", R"({"msg_key":""})", 400, "msg_key is required"},
  });
  // Only message 3 remains, and the operation on 3 above gave it a read time, shown as 1.
  EXPECT_EQ(
      Messages<mongo::SingleMsg>(f, "ReadSingleMsg", R"({"from_addr":"A","to_addr":"B"})"),
      json::encode(std::vector{mongo::SingleMsg{
          .MsgKey = "A_B", .MsgID = 3, .FromAddr = "A", .ToAddr = "B", .Content = Bytes("three"), .ReadTime = 1}}));
}

// Addresses are any text: with "_" in them one key can name two chats, which
// would then share their numbers.
TEST(ServerMessages, AKeyThatNamesTwoConversationsIsRefused) {
  ServerFixture f;
  // x with y_z and x_y with z both join to x_y_z, so that key is refused for either pair. p with
  // y_z gives p_y_z, which no other pair of these users gives.
  f.AddUsers({"x", "y_z", "x_y", "z", "p"});
  // The group p_z is created before anyone writes to p_z, and from then on the one-to-one pair p
  // and z and the group both map to that key, so both kinds of write are refused.
  f.Run({
      {"AddSingleMsg", SingleMsg("x", "y_z", "hi"), 409, R"(msg_key "x_y_z" names more than one conversation)"},
      {"ReadMessageVersion", R"({"msg_key":"x_y_z"})", 409, "names more than one conversation"},
      {"AddSingleMsg", SingleMsg("y_z", "p", "hi"), 200, "1"},
      {"ReadMessageVersion", R"({"msg_key":"p_y_z"})", 200, Version("p_y_z", 1, 0, 0)},
      {"AddGroup", R"({"addr":"p_z","group_user":{"group_user":[{"user_addr":"p","role":0}]}})", 200,
       R"({"member_ver":1,"version":1})"},
      {"AddSingleMsg", SingleMsg("z", "p", "hi"), 409, R"(msg_key "p_z" names more than one conversation)"},
      {"AddGroupMsg", GroupMsg("p", "p_z", "hi"), 409, R"(group_addr "p_z" names more than one conversation)"},
  });
}

TEST(ServerMessages, ObjectIdsBeginWithTheSecondOfCreation) {
  ServerFixture f;
  f.AddUsers({"A", "B"});
  f.Post("AddSingleMsg", SingleMsg("A", "B", "hi"));
  std::vector<mongo::SingleMsg> read;
  ASSERT_FALSE(json::decode(f.Post("ReadSingleMsg", R"({"from_addr":"A","to_addr":"B"})").raw, read));
  ASSERT_EQ(read.size(), 1u);
  std::uint32_t seconds = 0;
  // Reads the first four bytes of the object id as a big-endian number of seconds.
  for (int i = 0; i < 4; ++i) seconds = seconds << 8 | read[0].ID.bytes[static_cast<std::size_t>(i)];
  EXPECT_EQ(seconds, read[0].CreateAt.unixSeconds);
  EXPECT_EQ(read[0].CreateAt, read[0].UpdateAt);
  // SendTime is the creation moment in milliseconds: seconds times 1000 plus whole milliseconds of
  // the nanoseconds.
  EXPECT_EQ(read[0].CreateAt.unixSeconds * 1000 + read[0].CreateAt.nanos / 1'000'000, read[0].SendTime);
}

TEST(ServerMessages, ObjectIdsAreNeverGivenTwiceAlsoAfterAClear) {
  ServerFixture f;
  f.AddUsers({"A", "B"});
  std::set<std::string> ids;
  // Each round adds two messages, reads them and clears. After a clear the read holds only the two
  // new messages, and their encoded ids must all be new to the set.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 2; ++i) ASSERT_EQ(f.Post("AddSingleMsg", SingleMsg("A", "B", "hi")).code, 200);
    std::vector<mongo::SingleMsg> read;
    ASSERT_FALSE(json::decode(f.Post("ReadSingleMsg", R"({"from_addr":"A","to_addr":"B"})").raw, read));
    ASSERT_EQ(read.size(), 2u);
    for (const auto& message : read) EXPECT_TRUE(ids.insert(json::encode(message.ID)).second) << "an id given twice";
    ASSERT_EQ(f.Post("ClearSingleMsg", R"({"msg_key":"A_B"})").code, 200);
  }
}

// A group "G" of A (its owner) and B; C is a user outside it.
class ServerGroupMessages : public ::testing::Test {
 protected:
  // AddGroup answers member_ver 1 and version 1 for a new group with A at role 0 and B at role 2.
  ServerGroupMessages() {
    f.AddUsers({"A", "B", "C"});
    f.Run({{"AddGroup",
            R"({"addr":"G","name":"g","group_user":{"group_addr":"G","group_user":[{"user_addr":"A","role":0},)"
            R"({"user_addr":"B","role":2}]}})",
            200, R"({"member_ver":1,"version":1})"}});
  }

  // Reads group G over min..max through Messages, so ids and times come back zeroed.
  std::string Read(std::int64_t min = 0, std::int64_t max = 0) {
    return Messages<mongo::GroupMsg>(f, "ReadGroupMsg",
                                     json::encode(data::QueryGroupMsg{.GroupAddr = "G", .Min = min, .Max = max}));
  }

  // An expected group message in G; state 0 unless the test passes a revoked or removed state.
  static mongo::GroupMsg Message(std::int64_t id, const std::string& from, std::string_view content,
                                 std::int8_t state = 0) {
    return {.MsgKey = "G", .MsgID = id, .FromAddr = from, .Content = Bytes(content), .State = state};
  }

  ServerFixture f;
};

TEST_F(ServerGroupMessages, OnlyMembersWriteAndTheGroupNumbersItsMessages) {
  // Group numbers are separate from one-to-one numbers: A to B answers 1 while G is at 2. Removing
  // B answers group version 2 and setting status 1 answers 3, after which writes get 409 because
  // the group is dissolved.
  f.Run({
      {"ReadMessageVersion", R"({"msg_key":"G"})", 200, Version("G", 0, 0, 0, 0)},
      {"AddGroupMsg", GroupMsg("A", "G", "hello"), 200, "1"},
      {"AddGroupMsg",
       json::encode(data::RequestAddGroupMsg{
           .FromAddr = "B", .GroupAddr = "G", .Content = Bytes("@A"), .MsgType = 3, .AtList = "A", .IsOld = 1}),
       200, "2"},
      {"AddSingleMsg", SingleMsg("A", "B", "aside"), 200, "1"},
      {"ReadMessageVersion", R"({"msg_key":"G"})", 200, Version("G", 2, 0, 0)},
      {"AddGroupMsg", GroupMsg("C", "G", "let me in"), 403, R"("C" is not a member of group "G")"},
      {"AddGroupMsg", GroupMsg("Z", "G", "hi"), 404, R"(no user "Z")"},
      {"AddGroupMsg", GroupMsg("A", "H", "hi"), 404, R"(no group "H")"},
      {"AddGroupMsg", GroupMsg("A", "", "hi"), 400, "group_addr is required"},
      {"AddGroupMsg", GroupMsg("A", "G", ""), 400, "content is required"},
      {"AddGroupMsg", GroupMsg("A", "A_B", "hi"), 404, R"(no group "A_B")"},
      {"ReadGroupMsg", R"({"group_addr":"H"})", 404, R"(no group "H")"},
      {"ReadGroupMsg", R"({"group_addr":"G","min":2,"max":1})", 400, "min must not be above max"},
      {"RemoveGroupUser", R"({"group_addr":"G","user_addrs":["B"]})", 200, "2"},
      {"AddGroupMsg", GroupMsg("B", "G", "still here?"), 403, R"("B" is not a member of group "G")"},
      {"ModifyGroup", R"({"addr":"G","status":1})", 200, "3"},
      {"AddGroupMsg", GroupMsg("A", "G", "anyone?"), 409, R"(group "G" is dissolved)"},
  });
  EXPECT_EQ(Read(), json::encode(std::vector{Message(1, "A", "hello"), mongo::GroupMsg{.MsgKey = "G",
                                                                                       .MsgID = 2,
                                                                                       .FromAddr = "B",
                                                                                       .Content = Bytes("@A"),
                                                                                       .MsgType = 3,
                                                                                       .AtList = "A",
                                                                                       .IsOld = 1}}));
  // A max of 0 reads to the end, and 2 is the last message, so both ranges give the same list.
  EXPECT_EQ(Read(2, 2), Read(2, 0));
  // A min above the last message answers an empty list, not an error.
  EXPECT_EQ(Read(3, 0), "[]");
}

TEST_F(ServerGroupMessages, RevokeRemoveAndClear) {
  for (const char* text : {"one", "two", "three"}) f.Post("AddGroupMsg", GroupMsg("A", "G", text));
  // Group operations take only type 2 (revoke) and type 3 (remove). A group key is refused by
  // one-to-one calls, and a one-to-one key by group calls.
  f.Run({
      {"WriteGroupMsgOp", Op("G", 2, 2, 2), 200, "1"},
      {"WriteGroupMsgOp", Op("G", 3, 3, 3), 200, "2"},
      {"WriteGroupMsgOp", Op("G", 1, 1, 1), 400, "op_type 1 is not one of 2, 3"},
      {"WriteGroupMsgOp", Op("G", 0, 1, 1), 400, "op_type 0 is not one of 2, 3"},
      {"WriteGroupMsgOp", Op("G", 3, 1, 4), 404, R"(no message 4 in "G", whose last is 3)"},
      {"WriteGroupMsgOp", Op("H", 3, 1, 1), 404, R"(msg_key "H" names neither a group nor two users)"},
      {"WriteGroupMsgOp", Op("A_B", 3, 1, 1), 400, R"(msg_key "A_B" is a one-to-one chat, not a group)"},
      {"WriteSingleMsgOp", Op("G", 3, 1, 1), 400, R"(msg_key "G" is a group, not a one-to-one chat)"},
      {"ClearSingleMsg", R"({"msg_key":"G"})", 400, "is a group, not a one-to-one chat"},
      {"ReadMessageVersion", R"({"msg_key":"G"})", 200, Version("G", 3, 0, 2)},
  });
  // Revoking leaves state 1, removing leaves state 2, and both empty the content.
  EXPECT_EQ(Read(), json::encode(std::vector{Message(1, "A", "one"), Message(2, "A", "", 1), Message(3, "A", "", 2)}));
  // The first clear answers 3, the last id held; a second one has nothing left and answers null.
  // The next message is numbered 4, and the version shows min 3 and operation version 3.
  f.Run({
      {"ClearGroupMsg", R"({"msg_key":"G"})", 200, "3"},
      {"ClearGroupMsg", R"({"msg_key":"G"})", 200, "null"},
      {"ClearGroupMsg", R"({"msg_key":"A_B"})", 400, "is a one-to-one chat, not a group"},
      {"AddGroupMsg", GroupMsg("B", "G", "four"), 200, "4"},
      {"ReadMessageVersion", R"({"msg_key":"G"})", 200, Version("G", 4, 3, 3)},
  });
  EXPECT_EQ(Read(), json::encode(std::vector{Message(4, "B", "four")}));
}

TEST_F(ServerGroupMessages, NearestMessageToAMoment) {
  // Returns the reply's data, the id as text, and also checks that the call succeeds.
  const auto nearest = [&](std::int64_t time) {
    const Reply reply =
        f.Post("ReadNearestGroupMsgID", json::encode(data::QueryNearestGroupMsgID{.GroupAddr = "G", .Time = time}));
    EXPECT_EQ(reply.code, 200) << reply.message;
    return reply.data;
  };
  EXPECT_EQ(nearest(0), "0") << "no message yet";
  // Three messages at least 20 ms apart.
  std::vector<std::int64_t> at;
  // Reads back the newest message to record its creation moment in milliseconds, in the same form
  // the query takes.
  for (const char* text : {"one", "two", "three"}) {
    f.Post("AddGroupMsg", GroupMsg("A", "G", text));
    std::vector<mongo::GroupMsg> read;
    ASSERT_FALSE(json::decode(f.Post("ReadGroupMsg", R"({"group_addr":"G"})").raw, read));
    at.push_back(read.back().CreateAt.unixSeconds * 1000 + read.back().CreateAt.nanos / 1'000'000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The answer is the message whose moment is closest: one millisecond after the second message is
  // still nearest to 2, and one millisecond before the third is nearest to 3.
  EXPECT_EQ(nearest(at[1]), "2");
  EXPECT_EQ(nearest(at[1] + 1), "2");
  EXPECT_EQ(nearest(at[2] - 1), "3");
  // Any moment before the first message answers 1 and any moment after the last answers 3, down to
  // the smallest and up to the largest 64-bit value.
  EXPECT_EQ(nearest(0), "1");
  EXPECT_EQ(nearest(-62167219200000), "1") << "a time of day on 1 January of year 0";
  EXPECT_EQ(nearest(std::numeric_limits<std::int64_t>::min()), "1");
  EXPECT_EQ(nearest(std::numeric_limits<std::int64_t>::max()), "3");
  f.Run({
      {"ReadNearestGroupMsgID", R"({"group_addr":"H","time":0})", 404, R"(no group "H")"},
      {"ReadNearestGroupMsgID", R"({"group_addr":"","time":0})", 400, "group_addr is required"},
  });
}

using DriverMessageTasks = DriverAgainstServer;

// The first Check sets up three users, U0 to U2, and a group that user 0 creates with user 1.
// Later steps use single-chat keys such as U0_U1 and the group's generated address.
TEST_F(DriverMessageTasks, SendOperateReadAndClear) {
  Check({
      {R"({"操作":"修改用户","用户索引":0})", {"|0|修改用户[0][U0]"}},
      {R"({"操作":"修改用户","用户索引":1})", {"|0|修改用户[1][U1]"}},
      {R"({"操作":"修改用户","用户索引":2})", {"|0|修改用户[2][U2]"}},
      {R"({"操作":"创建群","用户索引":0,"用户集":[1],"名称":"Room"})", {"|0|创建群"}},
  });
  // The group's address is generated, so it is read back from the test resource and put into the
  // expected lines below.
  const auto group = h.f.test.resource.Group(0);
  ASSERT_TRUE(group);
  const std::string g = group->GroupAddr;
  // The version line expects messages 1 and 2 in U0_U1 with operation version 4. The group version
  // expects id 2, which is the second key this run has written. The last step must fail because U2
  // is not in the group, and it expects the full failure line with the encoded request.
  Check({
      {R"({"操作":"发送单聊消息","用户索引":1,"目标用户":0,"内容":"hi"})", {}},
      {R"({"操作":"发送单聊消息","用户索引":0,"目标用户":1,"内容":"yo"})", {}},
      {R"({"操作":"单聊消息送达","用户索引":0,"目标用户":1,"最小":1,"最大":2})", {}},
      {R"({"操作":"单聊消息已读","用户索引":1,"目标用户":0,"最小":2,"最大":2})", {}},
      {R"({"操作":"单聊消息撤消","用户索引":1,"目标用户":0,"编码":1,"最小":7,"最大":9})", {}},
      {R"({"操作":"读取单聊消息","用户索引":0,"目标用户":1})",
       {R"(|0|["单聊消息",1,"",1])", R"(|0|["单聊消息",2,"yo",0])"}},
      {R"({"操作":"单聊消息删除","用户索引":0,"目标用户":1,"最小":2,"最大":2})", {}},
      {R"({"操作":"读取消息版本","用户索引":1,"目标用户":0})", {"|0|读取消息版本[U0_U1]" + Version("U0_U1", 2, 0, 4)}},
      {R"({"操作":"单聊消息清除","用户索引":1,"目标用户":0})", {}},
      {R"({"操作":"读取单聊消息","用户索引":0,"目标用户":1,"最小":1,"最大":2})", {}},
      {R"({"操作":"发送群聊消息","用户索引":1,"内容":"hey"})", {}},
      {R"({"操作":"发送群聊消息","用户索引":0,"内容":"ho"})", {}},
      {R"({"操作":"群聊消息撤消","用户索引":0,"编码":2})", {}},
      // A group read names no reader: U2, outside the group, reads it too.
      {R"({"操作":"读取群聊消息","用户索引":2,"最小":1})",
       {R"(|0|["群聊消息",1,"hey",0])", R"(|0|["群聊消息",2,"",1])"}},
      {R"({"操作":"读取最近群消息编码","日期":"2000-01-01"})", {"|0|读取最近群消息编码[" + g + "]1"}},
      {R"({"操作":"群聊消息删除","用户索引":0,"最小":1,"最大":2})", {}},
      {R"({"操作":"读取消息版本"})", {"|0|读取消息版本[" + g + "]" + Version(g, 2, 0, 2, 2)}},
      {R"({"操作":"群聊消息清除","用户索引":1})", {}},
      {R"({"操作":"读取群聊消息","用户索引":1})", {}},
      {R"({"操作":"发送群聊消息","用户索引":2,"内容":"me too"})",
       {R"(▲|0|请求失败，失败应答[test_model]["U2" is not a member of group ")" + g +
        R"("] - {AddGroupMsg {"from_addr":"U2","group_addr":")" + g +
        R"(","content":"bWUgdG9v","msg_type":0,"at_list":"","is_old":0}})"},
       false},
  });
}

}  // namespace
