// Secret memory: buffers of secrets come from the locked arena, stay locked
// when a neighbour is released, get pages of their own beyond the arena's
// share, and are safe from many threads.
#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "keystore/common/bytes.h"
#include "keystore/common/secret_memory.h"

namespace keystore {
namespace {

bool InArena(const void* data) { return CRYPTO_secure_allocated(data) == 1; }

// The "Locked:" kilobytes of the mapping that holds `address`, from
// /proc/self/smaps; -1 when no mapping holds it.
long LockedKilobytesAt(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto where = reinterpret_cast<std::uintptr_t>(address);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= where && where < to;
      continue;
    }
    if (inside && line.starts_with("Locked:")) return std::stol(line.substr(7));
  }
  return -1;
}

TEST(SecretMemoryTest, SecretsLiveInTheArena) {
  const SecureBytes seed(16, 0x11);
  const SecretText words("abandon about");
  const SecretText hex = SecretHex(seed);
  for (const void* data : {static_cast<const void*>(seed.data()), static_cast<const void*>(words.bytes().data()),
                           static_cast<const void*>(hex.bytes().data())}) {
    EXPECT_TRUE(InArena(data));
  }
  EXPECT_GT(SecretArenaState().size, 0u);
  EXPECT_GE(SecretArenaState().used, 3 * 16u);
}

// Unlocking a released buffer's page would unlock every other secret on it.
TEST(SecretMemoryTest, ReleasingASecretLeavesItsNeighboursLocked) {
  if (!SecretArenaState().locked) GTEST_SKIP() << "this process may not lock the arena (RLIMIT_MEMLOCK)";
  auto first = std::make_unique<SecureBytes>(32, 0x01);
  const SecureBytes second(32, 0x02);
  const long before = LockedKilobytesAt(second.data());
  ASSERT_GT(before, 0);
  first.reset();
  EXPECT_EQ(LockedKilobytesAt(second.data()), before);
  EXPECT_EQ(second, SecureBytes(32, 0x02));
}

TEST(SecretMemoryTest, BeyondItsShareASecretGetsPagesOfItsOwn) {
  const SecureBytes big(SecretArenaState().size, 0x22);
  EXPECT_FALSE(InArena(big.data()));
  EXPECT_EQ(big.front(), 0x22);
  EXPECT_EQ(big.back(), 0x22);
  const SecureBytes small(16, 0x33);
  EXPECT_TRUE(InArena(small.data()));
  // Growing moves a secret and wipes where it was; the value goes along.
  SecretText growing("x");
  for (int i = 0; i < 2000; ++i) growing += 'y';
  EXPECT_EQ(growing.size(), 2001u);
  EXPECT_EQ(growing.view().substr(0, 3), "xyy");
}

TEST(SecretMemoryTest, ManyThreadsAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      std::vector<SecureBytes> held;
      for (int i = 0; i < kRounds; ++i) {
        const auto value = static_cast<std::uint8_t>(t * 31 + i);
        held.emplace_back(static_cast<std::size_t>(1 + (i * 37) % 300), value);
        if (held.size() > 16) held.erase(held.begin());
        for (const SecureBytes& each : held) {
          for (const std::uint8_t b : each) wrong[t] += b != each.front();
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace keystore
