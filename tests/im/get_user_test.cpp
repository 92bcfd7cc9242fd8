// "获取用户": a stored user is refreshed from the server; an empty slot gets
// a new identity made in a temporary wallet file, written to the server and
// stored. Wallet files go to the working directory, so each test runs in a
// fresh one.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <filesystem>

#include "im/identity.h"
#include "im/in_temp_dir.h"
#include "im/task_cases.h"
#include "keystore/crypto/curve25519.h"
#include "keystore/encoding/base58.h"
#include "support/hex.h"

namespace {

using namespace testsupport;

// Bytes of a hex field of the stored user, for the key checks below.
std::vector<std::uint8_t> Unhex(const std::string& hex) { return support::FromHex(hex).value(); }

// The address a public key should give: SHA-256 applied twice to its bytes, then Base58.
std::string DoubleSha256Base58(const std::vector<std::uint8_t>& bytes) {
  std::uint8_t once[SHA256_DIGEST_LENGTH], twice[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), once);
  SHA256(once, sizeof once, twice);
  return keystore::encoding::Base58Encode(twice);
}

class GetUser : public InTempDir {};

// A team 2 run thread with user index 3 stores into slot 23, which the nickname Test0023 repeats.
TEST_F(GetUser, EmptySlotGetsANewIdentityWrittenToTheServer) {
  auto rule = TaskHarness::rule();
  rule.TeamCount = 3;
  rule.FileLogLevel = 1;
  ProgramFixture f(rule);
  // The server answers WriteUser with 7, which the stored Version must take.
  f.server.OnType("WriteUser", Data("7"));
  auto thread = f.Thread(2);
  const auto p = TaskHarness::Entry(R"({"操作":"获取用户","用户索引":3})");
  ASSERT_TRUE(f.OnLoop(f.test.Find("获取用户")->Run(*thread, p)));

  const auto user = f.test.resource.User(23);
  ASSERT_TRUE(user);
  // EDPrk is 128 hex characters: its first 32 bytes are the seed that gives EDPuk, and its last 32
  // bytes are EDPuk itself.
  EXPECT_EQ(user->EDPrk.size(), 128u);
  EXPECT_EQ(user->EDPrk.substr(64), user->EDPuk);
  EXPECT_EQ(user->UserAddr, DoubleSha256Base58(Unhex(user->EDPuk)));
  EXPECT_EQ(support::Hex(keystore::crypto::Ed25519PublicKey(Unhex(user->EDPrk.substr(0, 64))).value), user->EDPuk);
  // ChangePrk is the X25519 private key of CurPuk, and eleven spaces make a twelve-word mnemonic.
  EXPECT_EQ(support::Hex(keystore::crypto::X25519PublicKey(Unhex(user->ChangePrk)).value), user->CurPuk);
  EXPECT_EQ(std::count(user->Mnemonic.begin(), user->Mnemonic.end(), ' '), 11);
  EXPECT_EQ(user->Nickname, "Test0023");
  EXPECT_GE(user->AvatarId, 1);
  EXPECT_LE(user->AvatarId, 10);
  EXPECT_EQ(user->AvatarUrl, "");
  EXPECT_EQ(user->Version, 7) << "the version the server answered";

  // Exactly one request goes out, carrying the new identity with its time shown as T.
  const auto sent = SentRequests(f.server);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, "WriteUser");
  EXPECT_EQ(sent[0].data, R"({"addr":")" + user->UserAddr + R"(","nickname":"Test0023","ed_puk":")" + user->EDPuk +
                              R"(","cur_puk":")" + user->CurPuk + R"(","time":T})");
  std::vector<std::string> lines;
  for (const auto& line : f.LogLines()) lines.push_back(HideTimes(line));
  // Creation is logged before the write, and the write's line names the new address.
  EXPECT_EQ(lines, (std::vector<std::string>{"|2|创建用户[3]", "|2|修改用户[3][" + user->UserAddr + "]"}));
  EXPECT_TRUE(Files().empty()) << "the temporary wallet is gone";
}

TEST_F(GetUser, TwoCreationsGiveTwoIdentities) {
  // With no stored users, slots 0 and 1 both start empty, so both runs create.
  TaskHarness h(0);
  ASSERT_TRUE(h.Run(R"({"操作":"获取用户","用户索引":0})"));
  ASSERT_TRUE(h.Run(R"({"操作":"获取用户","用户索引":1})"));
  const auto a = h.f.test.resource.User(0), b = h.f.test.resource.User(1);
  EXPECT_NE(a->UserAddr, b->UserAddr);
  EXPECT_NE(a->Mnemonic, b->Mnemonic);
  EXPECT_NE(a->ChangePrk, b->ChangePrk);
}

TEST_F(GetUser, StoredUserIsOnlyRefreshed) {
  // The default harness already stores user 2 with address U2 and EDPuk E2, so the run only reads
  // it and keeps its keys.
  TaskHarness h;
  h.f.server.OnType("ReadUser",
                    Data(R"({"Id":3,"Addr":"U2","Nickname":"Neo","AvatarId":4,"AvatarUrl":"a.png","Version":9})"));
  ASSERT_TRUE(h.Run(R"({"操作":"获取用户","用户索引":2})"));
  EXPECT_EQ(h.Requests(), (std::vector<Sent>{{"ReadUser", R"({"addr":"U2"})"}}));
  const auto user = h.f.test.resource.User(2);
  EXPECT_EQ(user->Nickname, "Neo");
  EXPECT_EQ(user->AvatarId, 4);
  EXPECT_EQ(user->AvatarUrl, "a.png");
  EXPECT_EQ(user->Version, 9);
  EXPECT_EQ(user->EDPuk, "E2") << "the identity stays";
  EXPECT_EQ(h.Lines(), std::vector<std::string>{"|0|获取用户[2][U2][版本:9]"});
}

TEST_F(GetUser, RefusedWriteLeavesTheSlotEmpty) {
  // With no stored users, a refused WriteUser makes the run return false, stores nothing and logs
  // the failure last.
  TaskHarness h(0);
  h.f.server.OnType("WriteUser", Refused());
  EXPECT_FALSE(h.Run(R"({"操作":"获取用户","用户索引":1})"));
  EXPECT_FALSE(h.f.test.resource.User(1));
  EXPECT_EQ(h.Lines().back(), "▲|0|修改用户失败");
}

TEST_F(GetUser, UnwritableWorkingDirectoryIsOneReportedFailure) {
  TaskHarness h(0);
  // A removed working directory refuses new files, also to root.
  std::filesystem::create_directory("gone");
  // The directory is entered, then removed by its absolute path, leaving the process in a deleted
  // working directory.
  std::filesystem::current_path("gone");
  std::filesystem::remove(dir.File("gone"));
  ::testing::internal::CaptureStderr();
  // Stderr is captured around the run and thrown away.
  EXPECT_FALSE(h.Run(R"({"操作":"获取用户","用户索引":0})"));
  ::testing::internal::GetCapturedStderr();
  const auto lines = h.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // The only log line is the wallet failure; nothing is sent and slot 0 stays empty.
  EXPECT_TRUE(lines[0].starts_with(R"(▲|0|["创建钱包失败","{\"c\":2,\"m\":\")")) << lines[0];
  EXPECT_TRUE(h.Requests().empty());
  EXPECT_FALSE(h.f.test.resource.User(0));
}

}  // namespace
