// Users of several run threads created at once: each creation holds the
// process-wide lock, and each user gets its own identity.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "im/in_temp_dir.h"
#include "im/task_harness.h"

namespace {

using namespace testsupport;

// Each test gets its own working directory from InTempDir, so the temporary wallet files of the
// four creations land in an empty directory.
class GetUserConcurrency : public InTempDir {};

TEST_F(GetUserConcurrency, ThreadsCreatingAtOnceGetDistinctIdentities) {
  // Four teams of two members: user index 1 of team t is stored in slot 2t+1, so slots 1, 3, 5 and
  // 7 are read below.
  auto rule = TaskHarness::rule();
  rule.TeamCount = 4;
  rule.MemberCount = 2;
  ProgramFixture f(rule);
  ASSERT_TRUE(f.ready);
  // The slow hash's note callback becomes one that ignores its text.
  f.test.identity.making.slowHash.note = [](std::string_view) {};
  const auto entry = TaskHarness::Entry(R"({"操作":"获取用户","用户索引":1})");
  std::vector<std::thread> threads;
  for (int team = 0; team < 4; ++team) {
    // The fixture and the entry are shared by reference; each thread takes its team by value and
    // its own run thread from f.Thread.
    threads.emplace_back([&f, &entry, team] {
      auto thread = f.Thread(team);
      EXPECT_TRUE(f.OnLoop(f.test.Find("获取用户")->Run(*thread, entry)));
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> addresses, mnemonics;
  for (std::size_t slot = 1; slot < 8; slot += 2) {
    const auto user = f.test.resource.User(slot);
    ASSERT_TRUE(user) << slot;
    addresses.insert(user->UserAddr);
    mnemonics.insert(user->Mnemonic);
  }
  EXPECT_EQ(addresses.size(), 4u);
  EXPECT_EQ(mnemonics.size(), 4u);
  EXPECT_TRUE(Files().empty()) << "no wallet file is left";
}

}  // namespace
