// Kills a process while it saves the resource store or a wallet file, over
// and over, and reads the file back after every kill with the program's own
// load: it must hold one whole generation, never an older one than before,
// never a torn, empty or missing file; and the save after that leaves no
// temporary file behind.
//
// The kill plan comes from a seed printed at the start; IMTEST_CRASH_SEED
// gives the same plan again (where in a save each kill lands still depends
// on the machine).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "crash/generations.h"
#include "keystore/file/store_file.h"
#include "keystore/file/wallet_file.h"
#include "support/file.h"
#include "helpers/process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kKills = 200;

struct Subject {
  const char* kind;  // the writer's first argument
  const char* fileName;
  std::string (*save)(const std::string& file, std::uint64_t generation);
  // The program's own load of the file and the generation number it found;
  // none, with the reason in `why`, when the load failed or found no number.
  std::optional<std::uint64_t> (*load)(const std::string& file, std::string& why);
  std::string (*bytes)(std::uint64_t generation);  // of the file of that generation
};

void PrintTo(const Subject& subject, std::ostream* out) { *out << subject.kind; }

std::optional<std::uint64_t> LoadStore(const std::string& file, std::string& why) {
  im::ResourceStore store;
  if (auto err = store.Load(file)) {
    why = err.Text();
    return std::nullopt;
  }
  const auto generation = crashtest::StoreNumber(store.Snapshot());
  if (!generation) why = "the store carries no generation number";
  return generation;
}

std::optional<std::uint64_t> LoadWallet(const std::string& file, std::string& why) {
  keystore::Wallet wallet(file, "", keystore::file::NewStoreFile(file));
  if (const auto err = keystore::Load(wallet); err.CheckFail()) {
    why = err.String();
    return std::nullopt;
  }
  const auto generation = crashtest::WalletNumber(wallet);
  if (!generation) why = "the wallet carries no generation number";
  return generation;
}

// The names in `dir` other than `file`: what saves left beside it.
std::vector<std::string> Beside(const std::string& dir, const std::string& file) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename() != file) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::uint64_t Seed() {
  if (const char* given = std::getenv("IMTEST_CRASH_SEED")) return std::stoull(given);
  return std::random_device()();
}

// When to kill a writer: `delay` after its start, or, when `creations` is
// not 0, `delay` after it has created that many temporary files. A write
// takes a fraction of a millisecond, which kills timed from the start rarely
// meet (how far a writer has got after some time varies by milliseconds);
// kills timed from a creation meet it often.
struct Kill {
  int creations = 0;
  std::chrono::microseconds delay{0};
};

// Half the kills spread over about two saves after the start, half follow
// the creation of its first or second temporary file within 200 µs.
class KillPlan {
 public:
  KillPlan(std::uint64_t seed, std::chrono::microseconds cycle)
      : random_(seed), spread_(0, std::max<std::int64_t>(2 * cycle.count(), 1000)) {}

  Kill Next() {
    if (std::bernoulli_distribution(0.5)(random_)) return {0, std::chrono::microseconds(spread_(random_))};
    const int creations = std::uniform_int_distribution(1, 2)(random_);
    return {creations, std::chrono::microseconds(std::uniform_int_distribution<std::int64_t>(0, 200)(random_))};
  }

 private:
  std::mt19937_64 random_;
  std::uniform_int_distribution<std::int64_t> spread_;
};

// Waits until `count` files other than `file` have been created in the
// directory that `watch` (inotify) watches, or until `deadline`.
void AwaitCreations(int watch, const std::string& file, int count, Clock::time_point deadline) {
  alignas(inotify_event) char buffer[4096];
  while (count > 0) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd ready{watch, POLLIN, 0};
    if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) return;
    const ssize_t size = ::read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < size;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & IN_CREATE) != 0 && event->len > 0 && file != event->name) --count;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

// Where the kills landed, told by what the writer left beside the file.
struct Landings {
  int partTemp = 0;   // a temporary file partly written
  int wholeTemp = 0;  // a temporary file whole: syncing, or before its rename
  int noTemp = 0;     // building, encoding, or after a rename
  int afterSave = 0;  // the writer had finished a save of its own
};

class KillWhileSaving : public ::testing::TestWithParam<Subject> {};

TEST_P(KillWhileSaving, EveryLoadFindsOneWholeGenerationAndNoTemporaryFileOutlivesTheNextSave) {
  const Subject& subject = GetParam();
  const testsupport::TempDir dir;      // the file and whatever a save leaves beside it
  const testsupport::TempDir control;  // the writer's start signal
  const std::string file = dir.File(subject.fileName);
  const std::string ready = control.File("ready");
  const std::uint64_t seed = Seed();
  std::cout << subject.kind << ": seed " << seed << std::endl;

  // Whole saves first; the fastest, with the building of its content, times the kills.
  auto cycle = std::chrono::microseconds::max();
  std::uint64_t last = 0;
  while (last < 3) {
    const auto began = Clock::now();
    ASSERT_EQ(subject.save(file, ++last), "");
    cycle = std::min(cycle, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began));
  }
  KillPlan plan(seed, cycle);

  Landings landings;
  std::vector<std::string> pending;  // left by kills since a writer last finished a save, sorted
  for (int kill = 1; kill <= kKills; ++kill) {
    const Kill when = plan.Next();
    const std::uint64_t first = last + 1;
    fs::remove(ready);
    const support::UniqueFd watch(::inotify_init1(IN_CLOEXEC));
    ASSERT_TRUE(watch && ::inotify_add_watch(watch.get(), dir.Path().c_str(), IN_CREATE) >= 0);
    const auto killer = [&](int pid) {
      const auto deadline = Clock::now() + 60s;
      while (!fs::exists(ready) && Clock::now() < deadline) std::this_thread::sleep_for(50us);
      AwaitCreations(watch.get(), subject.fileName, when.creations, deadline);
      std::this_thread::sleep_for(when.delay);
      ::kill(pid, SIGKILL);
    };
    const auto run = testsupport::RunProgram(CRASH_WRITER_BIN, {subject.kind, file, std::to_string(first), ready},
                                             control.Path(), killer);
    const std::string at =
        "kill " + std::to_string(kill) + ", " + std::to_string(when.delay.count()) + " µs after " +
        (when.creations == 0 ? std::string("the start") : "temporary file " + std::to_string(when.creations)) +
        " (seed " + std::to_string(seed) + "): ";
    ASSERT_EQ(run.status, -1) << at << "the writer ended by itself: " << run.err;
    ASSERT_EQ(run.err, "") << at;

    const std::vector<std::string> left = Beside(dir.Path(), subject.fileName);
    std::vector<std::string> own;  // what this writer left
    std::ranges::set_difference(left, pending, std::back_inserter(own));
    std::vector<std::string> ownBytes;  // read before a load settles them
    for (const std::string& temp : own) ownBytes.push_back(dir.Read(temp));

    std::string why;
    const auto loaded = subject.load(file, why);
    ASSERT_TRUE(loaded) << at << why;
    const std::string bytes = dir.Read(subject.fileName);
    ASSERT_TRUE(bytes == subject.bytes(*loaded))
        << at << "generation " << *loaded << " is not whole (" << bytes.size() << " bytes)";
    ASSERT_GE(*loaded, last) << at << "an older generation came back";

    // A temporary file holds the generation after the one that got through.
    if (own.empty()) ++landings.noTemp;
    const std::string next = own.empty() ? std::string() : subject.bytes(*loaded + 1);
    for (const std::string& temp : ownBytes) ++(temp == next ? landings.wholeTemp : landings.partTemp);
    if (*loaded >= first) {
      // This writer finished a save: nothing the writers before it left may remain.
      ++landings.afterSave;
      for (const std::string& temp : pending) {
        EXPECT_FALSE(std::ranges::binary_search(left, temp)) << at << temp << " outlived a save";
      }
      pending.clear();
    }
    last = *loaded;
    for (std::string& temp : Beside(dir.Path(), subject.fileName)) pending.push_back(std::move(temp));
    std::ranges::sort(pending);
    if (HasFailure()) return;
  }
  ASSERT_EQ(subject.save(file, last + 1), "");
  EXPECT_THAT(Beside(dir.Path(), subject.fileName), ::testing::IsEmpty()) << "after the last save";
  std::cout << subject.kind << ": one save " << cycle.count() << " µs; " << kKills << " kills: " << landings.partTemp
            << " with a partly written temporary file, " << landings.wholeTemp << " with a whole one, "
            << landings.noTemp << " with none; " << landings.afterSave
            << " after a save of that writer; last generation " << last << std::endl;
  EXPECT_GT(landings.partTemp + landings.wholeTemp, 0) << "no kill landed inside a save: the test proved nothing";
}

// A temporary file goes only when no save holds it: one that is still being
// written belongs to a save of another process that would then fail.
TEST(ReplaceFileTest, RemovesTheTemporaryFilesOfDeadSavesOnly) {
  const testsupport::TempDir dir;
  const std::vector<std::string> kept = {".res.json.tmp-living", ".res.json.tmp-sevench", ".other.json.tmp-abcdef",
                                         "res.json.tmp-abcdef"};
  for (const std::string& name : kept) dir.Write(name, "x");
  dir.Write(".res.json.tmp-dead01", "{\"Users\":[");
  const support::UniqueFd living(::open(dir.File(".res.json.tmp-living").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(living.get(), LOCK_EX), 0);

  ASSERT_FALSE(support::ReplaceFile(dir.File("res.json"), "{}"));
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Beside(dir.Path(), "res.json"), expected);
  EXPECT_EQ(dir.Read("res.json"), "{}");
}

INSTANTIATE_TEST_SUITE_P(
    Files, KillWhileSaving,
    ::testing::Values(Subject{"store", "resource.json", crashtest::SaveStore, LoadStore, crashtest::StoreBytes},
                      Subject{"wallet", "wallet_crash.bin", crashtest::SaveWallet, LoadWallet, crashtest::WalletBytes}),
    [](const auto& info) { return std::string(info.param.kind); });

}  // namespace
