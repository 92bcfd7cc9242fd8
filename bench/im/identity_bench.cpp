// Figures of the identity creation of imtest's user creation:
//  - identities per second made by im::Func_CreateKeyStore on one core, with
//    the hash target of imtest's temporary wallets;
//  - where one creation's time goes: BIP-39 work, check hashes, file writes
//    and the rest, each part timed in a loop of its own on the functions the
//    creation calls;
//  - what one secret buffer costs (taken and released): from the locked
//    arena the key store uses, from pages of its own (sodium_malloc), and on
//    the heap locked with mlock.
// Prints; never fails.
#include <sodium.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "im/identity.h"
#include "im/test.h"
#include "keystore/coin/coin_keys.h"
#include "keystore/coin/settings.h"
#include "keystore/common/secret_memory.h"
#include "keystore/file/wallet_file.h"
#include "keystore/mnemonic/mnemonic.h"
#include "keystore/runtime.h"
#include "keystore/sealing/check_hash.h"
#include "keystore/store/new_keystore.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace store = keystore::store;

// Mean seconds of one call of `work` over `runs` calls.
double MeanSeconds(int runs, const std::function<void()>& work) {
  const auto start = Clock::now();
  for (int i = 0; i < runs; ++i) work();
  return std::chrono::duration<double>(Clock::now() - start).count() / runs;
}

// The working directory while it lives: the creation writes its temporary
// wallets to "./".
class ScratchDir {
 public:
  ScratchDir()
      : path_(std::filesystem::temp_directory_path() / ("imtest-identity-bench-" + std::to_string(::getpid()))),
        previous_(std::filesystem::current_path()) {
    std::filesystem::create_directories(path_);
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// A wallet's bytes kept in memory: the creation without its file writes.
class MemoryStore final : public keystore::Store {
 public:
  keystore::ValueWithError<keystore::Bytes> Load() override { return {bytes_, keystore::Success()}; }
  keystore::ERROR Save(keystore::ByteView bytes) override {
    bytes_.assign(bytes.begin(), bytes.end());
    return keystore::Success();
  }

 private:
  keystore::Bytes bytes_;
};

constexpr int kCreations = 100;
constexpr int kSplitRuns = 50;
// One-round PBKDF2 hashes of one creation, counted roughly in the key store's code:
// sealing keys, fast check hashes and their checks.
constexpr int kFastHashes = 25;
// Slow hashes at the calibrated rounds besides the calibration itself: the
// network entry's check hash and sealed password, the key-agreement entry's.
constexpr int kSlowHashes = 3;
constexpr int kSaves = 5;

struct Split {
  double bip39 = 0;
  double hashes = 0;
  double writes = 0;
  double saveAlone = 0;
  std::int64_t rounds = 0;
};

Split MeasureSplit(const im::IdentitySettings& settings) {
  const std::string& pw = settings.PassWord;
  const std::string& im = settings.ImPassWord;
  Split split;

  // BIP-39: each exportMnemonic turns the seed into words (4 per creation),
  // each chain entry turns them back (2), and the coin address grows its key
  // from the words' BIP-39 seed along BIP-32 (1).
  const keystore::Bytes entropy(16, 0x7c);
  const auto words = keystore::mnemonic::NewMnemonic(entropy).value;
  const std::string coinName = keystore::coin::GetCoinTypeCustom().name;
  split.bip39 = 4 * MeanSeconds(kSplitRuns, [&] { (void)keystore::mnemonic::NewMnemonic(entropy); }) +
                2 * MeanSeconds(kSplitRuns, [&] { (void)keystore::mnemonic::EntropyFromMnemonic(words.view()); }) +
                MeanSeconds(kSplitRuns, [&] { (void)keystore::coin::MnemonicCoinKeys(coinName, words.view(), 0); });

  const keystore::Bytes salt(16, 0x5a);
  split.rounds = keystore::sealing::GetCheckHashForDifficult(pw, salt, settings.making.slowHash).value.rounds;
  const auto rounds = static_cast<std::uint64_t>(split.rounds);
  split.hashes =
      MeanSeconds(kSplitRuns,
                  [&] { (void)keystore::sealing::GetCheckHashForDifficult(pw, salt, settings.making.slowHash); }) +
      kSlowHashes * MeanSeconds(kSplitRuns, [&] { (void)keystore::sealing::HashPassword(pw, salt, rounds); }) +
      kFastHashes * MeanSeconds(kSplitRuns * 20, [&] { (void)keystore::sealing::HashPassword(pw, salt, 1); });

  // The same key store made in a file and in memory; the file is deleted as
  // the creation deletes it.
  int made = 0;
  const auto newKeystore = [&](bool inFile) {
    const std::string path = "./split_" + std::to_string(made++) + ".bin";
    auto wallet = inFile ? store::NewWallet(path, "Test", settings.making)
                         : std::make_unique<keystore::Wallet>(path, "Test", std::make_unique<MemoryStore>(),
                                                              settings.making);
    (void)store::NewAddKeystore(*wallet, {"", pw, pw, im, im, 1});
    if (inFile) (void)::unlink(path.c_str());
  };
  const double inFile = MeanSeconds(kSplitRuns, [&] { newKeystore(true); });
  const double inMemory = MeanSeconds(kSplitRuns, [&] { newKeystore(false); });
  split.writes = inFile - inMemory;

  // One save of a whole wallet, as a check of that difference.
  const auto wallet = store::NewWallet("./saved.bin", "Test", settings.making);
  (void)store::NewAddKeystore(*wallet, {"", pw, pw, im, im, 1});
  split.saveAlone = MeanSeconds(kSplitRuns, [&] { (void)keystore::Save(*wallet); });
  return split;
}

// Mean seconds of taking and releasing one 32-byte secret buffer, three ways.
struct BufferCosts {
  double arena = 0;
  double ownPages = 0;
  double lockedHeap = 0;
};

BufferCosts MeasureBuffers() {
  constexpr int kRuns = 20000;
  constexpr std::size_t kSize = 32;
  BufferCosts costs;
  costs.arena = MeanSeconds(kRuns, [] { keystore::ReleaseSecret(keystore::AllocateSecret(kSize), kSize); });
  costs.ownPages = MeanSeconds(kRuns, [] { sodium_free(sodium_malloc(kSize)); });
  costs.lockedHeap = MeanSeconds(kRuns, [] {
    auto buffer = std::make_unique<unsigned char[]>(kSize);
    (void)sodium_mlock(buffer.get(), kSize);
    (void)sodium_munlock(buffer.get(), kSize);
  });
  return costs;
}

void Line(const char* name, double seconds, double total, const char* how) {
  std::printf("  %-13s %6.2f ms %5.1f%%  %s\n", name, seconds * 1e3, 100 * seconds / total, how);
}

}  // namespace

int main() {
  const keystore::Runtime runtime;
  const ScratchDir dir;
  im::Test_cl test;
  test.processName = "identity_bench";
  logic::TestRule_st rule;
  rule.Timeout = 10;
  rule.TeamCount = 1;
  rule.MemberCount = kCreations;
  rule.PrintLogLevel = 5;
  rule.FileLogLevel = 5;
  rule.LogDirectory = dir.Path();
  if (!test.ReadRule(rule)) {
    std::printf("identity bench: the rule was refused\n");
    return 0;
  }
  // Standard output is for the figures.
  test.identity.making.slowHash.note = [](std::string_view) {};
  im::Task_cl task(test, 0, 0);

  (void)im::Func_CreateKeyStore(task, test.identity, 0, task.GetUserStoreIndex(0));  // warms the registries and caches
  int failed = 0;
  const double each = MeanSeconds(kCreations, [&, i = 0]() mutable {
    const std::int64_t index = i++;
    if (!im::Func_CreateKeyStore(task, test.identity, index, task.GetUserStoreIndex(index))) ++failed;
  });
  const Split split = MeasureSplit(test.identity);

  std::printf(
      "identity creation, im::Func_CreateKeyStore, one core, hash target %.3g ms (%lld rounds): %.1f identities/s, "
      "%.2f ms each (goal >= 20/s, <= 50 ms each, file writes included)%s\n",
      static_cast<double>(test.identity.making.slowHash.targetNs) / 1e6, static_cast<long long>(split.rounds),
      1 / each, each * 1e3, failed == 0 ? "" : " -- some creations FAILED");
  std::printf("cost split of one creation (each part timed in its own loop of %d, approximate):\n", kSplitRuns);
  Line("BIP-39 work", split.bip39, each, "4 seed-to-words + 2 words-to-entropy + 1 coin key from the words' seed");
  Line("check hashes", split.hashes, each,
       "1 calibrated GetCheckHashForDifficult + 3 PBKDF2 at its rounds + 25 one-round");
  char writes[160];
  std::snprintf(writes, sizeof writes,
                "NewAddKeystore in a file less in memory (5 saves, the delete); 5 x Save(wallet) alone: %.2f ms",
                kSaves * split.saveAlone * 1e3);
  Line("file writes", split.writes, each, writes);
  Line("rest", each - split.bip39 - split.hashes - split.writes, each,
       "the creation less the above: sealing, HKDF chain, curve keys, encoding, identity signature");
  const BufferCosts buffers = MeasureBuffers();
  const keystore::SecretArena arena = keystore::SecretArenaState();
  std::printf(
      "one 32-byte secret buffer taken and released: %.0f ns from the arena (%zu KiB, %s, %zu bytes in use), "
      "%.0f ns on pages of its own (sodium_malloc), %.0f ns on the heap with mlock/munlock\n",
      buffers.arena * 1e9, arena.size / 1024, arena.locked ? "locked" : "NOT locked", arena.used,
      buffers.ownPages * 1e9, buffers.lockedHeap * 1e9);
  return 0;
}
