#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "stats/exchanges.h"
#include "stats/record_book.h"

namespace {

using stats::RunSummary;
using stats_test::BookExchange;
using stats_test::kNsPerSecond;
using stats_test::PinnedBook;

constexpr std::size_t kThreads = 4;

// Threads name new keys, open new seconds and chunks and record, all at
// once, while another summarizes; the book ends as one thread's that
// recorded everything.
TEST(RecordBookConcurrencyTest, ThreadsRecordingAtOnceLoseNothing) {
  auto exchanges = stats_test::RandomExchanges(100'000, 0, 200 * kNsPerSecond);
  for (std::size_t i = 0; i < exchanges.size(); i += 97) exchanges[i].name = "Op" + std::to_string(i % 300);
  constexpr std::int64_t kEndNs = 201 * kNsPerSecond;

  PinnedBook alone(0);
  alone.RecordAll(exchanges);

  PinnedBook shared(0);
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      const RunSummary s = shared.Summarize(kEndNs);
      std::uint64_t count = 0;
      for (const auto& op : s.operations) count += op.count;
      ASSERT_EQ(s.total.count, count);
    }
  });
  std::vector<std::thread> writers;
  for (std::size_t t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (std::size_t i = t; i < exchanges.size(); i += kThreads) shared.Record(exchanges[i]);
    });
  }
  for (auto& writer : writers) writer.join();
  done = true;
  reader.join();

  EXPECT_EQ(shared.Summarize(kEndNs), alone.Summarize(kEndNs));
}

}  // namespace

namespace {

// Threads that come and go while recording and writing failure lines: the
// most at once is never above the threads there were, failure lines are all
// counted.
TEST(RecordBookConcurrencyTest, ActivityAndFailuresFromManyThreads) {
  PinnedBook pinned(0);
  stats::RecordBook& book = pinned.Book();
  const auto key = book.KeyOf("Ping");
  constexpr int kRounds = 2'000;
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const auto at = PinnedBook::Steady((i % 5) * kNsPerSecond);
        book.Begin(stats::Activity::Thread, at);
        book.Record(key, stats::Outcome::Code, 1'000, at, {10, 20});
        book.RecordFailure("failed " + std::to_string((t + i) % 3), at);
        book.Finish(stats::Activity::Thread);
      }
    });
  }
  for (auto& t : threads) t.join();
  const RunSummary s = pinned.Summarize(6 * kNsPerSecond);
  std::uint64_t failures = 0;
  for (const auto& e : s.errors) failures += e.count;
  EXPECT_EQ(failures, kThreads * kRounds);
  EXPECT_EQ(s.total.bytesSent, 10u * kThreads * kRounds);
  for (const auto& second : s.timeline) {
    EXPECT_GE(second.activeThreads, 1);
    EXPECT_LE(second.activeThreads, static_cast<std::int64_t>(kThreads));
  }
}

}  // namespace
