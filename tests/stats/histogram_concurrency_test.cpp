/*
 * These tests check that a LatencyHistogram loses nothing under concurrent use. In the first,
 * threads record into one histogram while a reader copies and queries it. In the second, threads
 * merge their own parts into one total. Both results must equal a histogram that recorded every
 * sample on one thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "stats/histogram.h"
#include "stats/samples.h"

namespace {

using stats::LatencyHistogram;

constexpr std::size_t kThreads = 4;

// Runs work(t) on kThreads threads at once.
template <class Work>
void OnThreads(Work work) {
  std::vector<std::thread> threads;
  // Each thread gets its index, so thread t takes samples t, t + kThreads, and so on.
  for (std::size_t t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
  for (auto& thread : threads) thread.join();
}

// Threads record every kThreads-th sample into one histogram while another
// reads it; the result equals the histogram of one thread that recorded all.
TEST(LatencyHistogramConcurrencyTest, ThreadsRecordingAtOnceLoseNothing) {
  const auto samples = stats_test::RandomSamples(200'000);
  LatencyHistogram alone;
  for (const auto s : samples) alone.Record(s);

  LatencyHistogram shared;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    // The reader's results are discarded. It exists only to read while the writers record.
    while (!done.load()) {
      LatencyHistogram copy;
      copy.Merge(shared);
      (void)shared.ValueAtPercentile(99);
      (void)shared.Data();
    }
  });
  OnThreads([&](std::size_t t) {
    for (std::size_t i = t; i < samples.size(); i += kThreads) shared.Record(samples[i]);
  });
  // This is set only after all writers have joined, so the reader overlaps the whole recording.
  done = true;
  reader.join();

  EXPECT_EQ(shared.Count(), samples.size());
  EXPECT_EQ(shared.Data(), alone.Data());
}

TEST(LatencyHistogramConcurrencyTest, ThreadsMergingIntoOneLoseNothing) {
  const auto samples = stats_test::RandomSamples(100'000);
  LatencyHistogram alone;
  for (const auto s : samples) alone.Record(s);

  std::vector<LatencyHistogram> parts(kThreads);
  LatencyHistogram total;
  OnThreads([&](std::size_t t) {
    for (std::size_t i = t; i < samples.size(); i += kThreads) parts[t].Record(samples[i]);
    // Each thread touches only its own part and merges it into `total` once it is complete. Only
    // `total` is shared.
    total.Merge(parts[t]);
  });

  EXPECT_EQ(total.Count(), samples.size());
  EXPECT_EQ(total.Data(), alone.Data());
}

}  // namespace
