// keystore::Runtime: the timer task's thread lives exactly as long as the
// Runtime, and using the key store without one starts no thread.
#include "keystore/runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "keystore/coin/registry.h"
#include "keystore/mnemonic/wordlists.h"
#include "keystore/result/codes.h"
#include "keystore/result/error.h"
#include "keystore/result/log_zero.h"
#include "support/hex.h"

namespace keystore {
namespace {

// The threads of this process that carry the timer task's name.
int TimerThreads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == kTimerThreadName) ++count;
  }
  return count;
}

// A joined thread leaves the process's list a moment after the join.
int TimerThreadsOnceGone() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (TimerThreads() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return TimerThreads();
}

TEST(RuntimeTest, UsingTheKeyStoreWithoutOneStartsNoThread) {
  // Every registry made on first use, and a failure report written.
  EXPECT_EQ(ErrorCodeDescription(ERROR_code_version_old), "版本太旧，需要升级新版本");
  EXPECT_TRUE(coin::GetCoinTypeFactory("SOL"));
  EXPECT_EQ(mnemonic::SelectedWordList(), mnemonic::English());
  ::testing::internal::CaptureStderr();
  ReportFailure(Fail(ERROR_code_version_old));
  EXPECT_FALSE(::testing::internal::GetCapturedStderr().empty());
  EXPECT_EQ(TimerThreads(), 0);
}

TEST(RuntimeTest, TimerThreadLivesAsLongAsTheRuntimeAndDispatchesTicks) {
  // Shared with the handler, which the process-wide class dictionary keeps.
  struct Seen {
    std::mutex lock;
    std::condition_variable arrived;
    std::string params;
  };
  const auto seen = std::make_shared<Seen>();
  RegisterTickClass("runtime-test", [seen](std::string_view, ByteView params) {
    std::lock_guard guard(seen->lock);
    seen->params = support::Hex(params);
    seen->arrived.notify_all();
  });
  {
    Runtime runtime;
    EXPECT_EQ(TimerThreads(), 1);
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    runtime.Timer().Add(now, {"runtime-test", {0xab}});
    std::unique_lock guard(seen->lock);
    EXPECT_TRUE(seen->arrived.wait_for(guard, std::chrono::seconds(10), [&] { return !seen->params.empty(); }));
    EXPECT_EQ(seen->params, "ab");
  }
  EXPECT_EQ(TimerThreadsOnceGone(), 0);
}

}  // namespace
}  // namespace keystore
