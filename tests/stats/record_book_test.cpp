#include "stats/record_book.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "stats/exchanges.h"
#include "stats/samples.h"

namespace {

using stats::LatencyHistogram;
using stats::OperationSummary;
using stats::Outcome;
using stats::RecordBook;
using stats::RunSummary;
using stats_test::BookExchange;
using stats_test::kBaseUnixSecond;
using stats_test::kNsPerSecond;
using stats_test::PinnedBook;

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kStartNs = 250 * kMs;  // a quarter into the base second

// The histogram of `exchanges` whose name is `name` (all of them when empty).
stats::HistogramData HistogramOf(const std::vector<BookExchange>& exchanges, const std::string& name = "") {
  const auto h = std::make_unique<LatencyHistogram>();
  for (const BookExchange& e : exchanges) {
    if (name.empty() || e.name == name) h->Record(e.ns);
  }
  return h->Data();
}

TEST(RecordBookTest, CountsEveryKeyByOutcomeAndTotalsThem) {
  const std::vector<BookExchange> exchanges = {
      {"WriteUser", Outcome::Success, 2 * kMs, 1 * kNsPerSecond},
      {"WriteUser", Outcome::Success, 4 * kMs, 1 * kNsPerSecond},
      {"WriteUser", Outcome::Code, 8 * kMs, 2 * kNsPerSecond},
      {"GetUser", Outcome::HttpStatus, 1 * kMs, 3 * kNsPerSecond},
      {"GetUser", Outcome::SendFailure, 30 * kMs, 3 * kNsPerSecond},
      {"GetUser", Outcome::Undecodable, 5 * kMs, 3 * kNsPerSecond},
      {"Ping", Outcome::Success, kMs / 10, 4 * kNsPerSecond},
  };
  PinnedBook book(kStartNs);
  book.RecordAll(exchanges);
  const RunSummary s = book.Summarize(kStartNs + 10 * kNsPerSecond);

  EXPECT_EQ(s.startUnixMs, kBaseUnixSecond * 1000 + 250);
  EXPECT_EQ(s.endUnixMs, kBaseUnixSecond * 1000 + 10'250);
  EXPECT_EQ(s.durationSeconds, 10);

  struct Expected {
    std::string name;
    stats::OutcomeCounts outcomes;
    std::uint64_t failures;
    double meanMs;
    double maxMs;
  };
  const std::vector<Expected> expected = {
      {"GetUser", {0, 1, 1, 1, 0}, 3, 12, 30},
      {"Ping", {1, 0, 0, 0, 0}, 0, 0.1, 0.1},
      {"WriteUser", {2, 0, 0, 0, 1}, 1, 14.0 / 3, 8},
  };
  ASSERT_EQ(s.operations.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const OperationSummary& op = s.operations[i];
    const Expected& want = expected[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(op.name, want.name);
    EXPECT_EQ(op.outcomes, want.outcomes);
    EXPECT_EQ(op.failures, want.failures);
    EXPECT_DOUBLE_EQ(op.meanMs, want.meanMs);
    EXPECT_DOUBLE_EQ(op.maxMs, want.maxMs);
    EXPECT_DOUBLE_EQ(op.ratePerSecond, static_cast<double>(op.count) / 10);
    EXPECT_EQ(op.histogram, HistogramOf(exchanges, want.name));
  }

  EXPECT_EQ(s.total.name, "total");
  EXPECT_EQ(s.total.outcomes, (stats::OutcomeCounts{3, 1, 1, 1, 1}));
  EXPECT_EQ(s.total.count, 7u);
  EXPECT_EQ(s.total.failures, 4u);
  EXPECT_DOUBLE_EQ(s.total.ratePerSecond, 0.7);
  EXPECT_DOUBLE_EQ(s.total.maxMs, 30);
  EXPECT_EQ(s.total.histogram, HistogramOf(exchanges));
  EXPECT_NEAR(s.total.p50Ms, 4, 4.0 / 256);  // the 4th of 7
}

// An exchange of a paced pass counts its duration as ever and its response
// time (duration + the pass's lateness) beside it; others only the first.
TEST(RecordBookTest, PacedExchangesAlsoCountTheirResponseTime) {
  const std::vector<BookExchange> exchanges = {
      {"Ping", Outcome::Success, 2 * kMs, kNsPerSecond, 0},             // paced, on time
      {"Ping", Outcome::Success, 3 * kMs, kNsPerSecond, 500 * kMs},     // paced, its pass half a second late
      {"Ping", Outcome::Code, 4 * kMs, kNsPerSecond, 2000 * kMs},       // failures count too
      {"Ping", Outcome::Success, 5 * kMs, kNsPerSecond},                // outside a paced pass
      {"ReadUser", Outcome::Success, 6 * kMs, 2 * kNsPerSecond},       // never paced
  };
  PinnedBook book(kStartNs);
  book.RecordAll(exchanges);
  const RunSummary s = book.Summarize(kStartNs + 3 * kNsPerSecond);

  const auto response = std::make_unique<LatencyHistogram>();
  for (const std::int64_t ns : {2 * kMs, 503 * kMs, 2004 * kMs}) response->Record(ns);
  const OperationSummary& ping = s.operations.at(0);
  ASSERT_EQ(ping.name, "Ping");
  EXPECT_EQ(ping.histogram, HistogramOf(exchanges, "Ping"));  // the duration is untouched
  EXPECT_EQ(ping.responseHistogram, response->Data());
  EXPECT_EQ(ping.responseMaxMs, 2004);
  EXPECT_EQ(ping.responseP50Ms, static_cast<double>(response->ValueAtPercentile(50)) / kMs);
  EXPECT_EQ(ping.maxMs, 5);

  const OperationSummary& readUser = s.operations.at(1);
  EXPECT_TRUE(readUser.responseHistogram.buckets.empty());
  EXPECT_EQ(readUser.responseP99Ms, 0);
  EXPECT_EQ(readUser.responseMaxMs, 0);
  EXPECT_EQ(s.total.responseHistogram, response->Data());
  // The timeline keeps durations only, per operation as for the run.
  EXPECT_EQ(s.timeline.at(0).requests, 4u);
  EXPECT_EQ(ping.timeline.at(0).requests, 4u);
  EXPECT_EQ(readUser.timeline.at(0).unixSecond, kBaseUnixSecond + 2);
}

// Seconds are whole Unix seconds of the run's clock, whatever the instant
// of the start; ends before the start count in its second, ends beyond the
// timeline in its last one.
TEST(RecordBookTest, TimelinePlacesExchangesInTheirUnixSecond) {
  // The base second is 200 s past a multiple of 600, so the coarser slots
  // begin 400 s after each stretch's nominal start.
  ASSERT_EQ(kBaseUnixSecond % 600, 200);
  struct Case {
    const char* name;
    std::int64_t atNs;
    std::int64_t second;  // the slot's first, after kBaseUnixSecond
    std::int64_t seconds;
  };
  const Case cases[] = {
      {"at the start", kStartNs, 0, 1},
      {"last ns of the start's second", kNsPerSecond - 1, 0, 1},
      {"next second", kNsPerSecond, 1, 1},
      {"before the start", kStartNs - 3 * kNsPerSecond, 0, 1},
      {"end of the first chunk", 63 * kNsPerSecond + 900 * kMs, 63, 1},
      {"start of the second chunk", 64 * kNsPerSecond, 64, 1},
      {"later", 200 * kNsPerSecond + kStartNs, 200, 1},
      {"past the first hour, before a round ten minutes", 3999 * kNsPerSecond, 3999, 1},
      {"first ten seconds", 4003 * kNsPerSecond, 4000, 10},
      {"past the sixth hour", 22070 * kNsPerSecond, 22060, 60},
      {"past the 48th hour", 176205 * kNsPerSecond, 176200, 600},
      {"beyond the timeline", 40LL * 86400 * kNsPerSecond, 2591800, 600},
  };
  PinnedBook book(kStartNs);
  std::map<std::int64_t, std::pair<std::uint64_t, std::uint64_t>> want;  // second → requests, failures
  std::map<std::int64_t, std::int64_t> widths;
  for (const Case& c : cases) {
    book.Record({"Op", Outcome::Success, kMs, c.atNs});
    book.Record({"Op", Outcome::Code, 3 * kMs, c.atNs});
    want[kBaseUnixSecond + c.second].first += 2;
    want[kBaseUnixSecond + c.second].second += 1;
    widths[kBaseUnixSecond + c.second] = c.seconds;
  }
  const RunSummary s = book.Summarize(kStartNs + 41LL * 86400 * kNsPerSecond);

  // The run's timeline and that of its only operation agree.
  for (const auto* timeline : {&s.timeline, &s.operations.at(0).timeline}) {
    ASSERT_EQ(timeline->size(), want.size());
    auto next = want.begin();
    for (const stats::SecondSummary& second : *timeline) {
      SCOPED_TRACE(second.unixSecond - kBaseUnixSecond);
      EXPECT_EQ(second.unixSecond, next->first);
      EXPECT_EQ(second.seconds, widths[next->first]);
      EXPECT_EQ(second.requests, next->second.first);
      EXPECT_EQ(second.failures, next->second.second);
      std::uint64_t counted = 0;
      for (const auto& bucket : second.latency.buckets) counted += bucket.count;
      EXPECT_EQ(counted, second.requests);
      ++next;
    }
  }
}

// Slots and their spans are inverse: every second of a slot maps to it, and
// slots follow one another without a gap.
TEST(RecordBookTest, TimelineSlotsTileTheRun) {
  for (const std::int64_t first : {kBaseUnixSecond, kBaseUnixSecond + 399, std::int64_t{-601}}) {
    SCOPED_TRACE(first);
    std::int64_t expectedStart = first;
    for (std::size_t slot = 0;; ++slot) {
      const RecordBook::SlotSpan span = RecordBook::SpanOf(first, slot);
      ASSERT_EQ(span.unixSecond, expectedStart) << slot;
      ASSERT_EQ(span.unixSecond % span.seconds == 0 || span.seconds == 1, true) << slot;
      ASSERT_EQ(RecordBook::SlotOf(first, span.unixSecond), slot);
      ASSERT_EQ(RecordBook::SlotOf(first, span.unixSecond + span.seconds - 1), slot);
      expectedStart += span.seconds;
      if (expectedStart - first >= RecordBook::kTimelineSeconds) {
        EXPECT_EQ(RecordBook::SlotOf(first, expectedStart + 86400), slot) << "later seconds count in the last slot";
        break;
      }
    }
  }
}

// The per-second percentiles come from the coarse histogram: within half
// of its bucket, 1/16, of the exact nearest rank.
TEST(RecordBookTest, TimelinePercentilesAreWithinTheCoarseBuckets) {
  const auto durations = stats_test::RandomSamples(1000, 3);
  PinnedBook book(kStartNs);
  for (const std::int64_t ns : durations) book.Record({"Op", Outcome::Success, ns, 2 * kNsPerSecond});
  const RunSummary s = book.Summarize(3 * kNsPerSecond);

  ASSERT_EQ(s.timeline.size(), 1u);
  std::vector<std::int64_t> sorted = durations;
  std::sort(sorted.begin(), sorted.end());
  const auto exactMs = [&](std::size_t percent) {
    const std::int64_t ns = sorted[(percent * sorted.size() + 99) / 100 - 1];
    return static_cast<double>(std::clamp(ns, stats::layout::kLowestNs, stats::layout::kHighestNs)) / kMs;
  };
  const stats::SecondSummary& second = s.timeline[0];
  EXPECT_EQ(second.requests, 1000u);
  EXPECT_NEAR(second.p50Ms, exactMs(50), exactMs(50) / 16);
  EXPECT_NEAR(second.p95Ms, exactMs(95), exactMs(95) / 16);
  EXPECT_NEAR(second.p99Ms, exactMs(99), exactMs(99) / 16);
}

TEST(RecordBookTest, NamesBeyondTheLimitShareOther) {
  PinnedBook pinned(0);
  RecordBook& book = pinned.Book();
  std::vector<RecordBook::Key> keys;
  for (std::size_t i = 0; i < RecordBook::kMaxKeys; ++i) {
    const std::string name = "op" + std::to_string(i);
    keys.push_back(book.KeyOf(name));
    ASSERT_EQ(book.KeyOf(name), keys.back()) << name;
  }
  EXPECT_EQ(std::set<RecordBook::Key>(keys.begin(), keys.end()).size(), keys.size());
  const RecordBook::Key late = book.KeyOf("late1");
  EXPECT_EQ(std::count(keys.begin(), keys.end(), late), 0);
  EXPECT_EQ(book.KeyOf("late2"), late);
  EXPECT_EQ(book.KeyOf(RecordBook::kOtherName), late);
  EXPECT_EQ(book.KeyOf("op7"), keys[7]);

  pinned.Record({"late1", Outcome::Success, kMs, 0});
  pinned.Record({"late2", Outcome::Code, kMs, 0});
  pinned.Record({"op7", Outcome::Success, kMs, 0});
  const RunSummary s = pinned.Summarize(kNsPerSecond);
  ASSERT_EQ(s.operations.size(), RecordBook::kMaxKeys + 1);
  EXPECT_TRUE(std::is_sorted(s.operations.begin(), s.operations.end(),
                             [](const auto& a, const auto& b) { return a.name < b.name; }));
  const auto other = std::find_if(s.operations.begin(), s.operations.end(),
                                  [](const auto& op) { return op.name == RecordBook::kOtherName; });
  ASSERT_NE(other, s.operations.end());
  EXPECT_EQ(other->outcomes, (stats::OutcomeCounts{1, 0, 0, 0, 1}));
  EXPECT_EQ(s.total.count, 3u);
}

// A program may name "(other)" itself: the late names then join it, and
// there is still one entry of that name.
TEST(RecordBookTest, OtherNamedEarlyIsTheOneLateNamesShare) {
  RecordBook book;
  const RecordBook::Key other = book.KeyOf(RecordBook::kOtherName);
  for (std::size_t i = 1; i < RecordBook::kMaxKeys; ++i) (void)book.KeyOf("op" + std::to_string(i));
  EXPECT_EQ(book.KeyOf("late"), other);
  book.Record(book.KeyOf("late"), Outcome::Success, kMs);
  EXPECT_EQ(book.Summarize().operations.size(), RecordBook::kMaxKeys);
}

TEST(RecordBookTest, EmptyBookAndEmptySpanSummarizeWithoutRates) {
  PinnedBook book(kStartNs);
  const RunSummary empty = book.Summarize(kStartNs);
  EXPECT_TRUE(empty.operations.empty());
  EXPECT_TRUE(empty.timeline.empty());
  EXPECT_EQ(empty.total.name, "total");
  EXPECT_EQ(empty.total.count, 0u);
  EXPECT_EQ(empty.total.p99Ms, 0);
  EXPECT_EQ(empty.durationSeconds, 0);

  book.Record({"Op", Outcome::Success, kMs, kStartNs});
  const RunSummary instant = book.Summarize(kStartNs);
  EXPECT_EQ(instant.total.count, 1u);
  EXPECT_EQ(instant.total.ratePerSecond, 0);
  EXPECT_EQ(instant.operations.at(0).ratePerSecond, 0);
}

// Exchange times with the real clocks: its duration, its outcome and the
// Unix second it ended in, between the summary's start and end.
TEST(RecordBookTest, ExchangeRecordsWhatItTimed) {
  RecordBook book;
  book.Start();
  stats::Exchange exchange(book, "Sleep");
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  exchange.End(Outcome::Code);
  const RunSummary s = book.Summarize();

  ASSERT_EQ(s.operations.size(), 1u);
  EXPECT_EQ(s.operations[0].name, "Sleep");
  EXPECT_EQ(s.operations[0].outcomes.code, 1u);
  EXPECT_GE(s.operations[0].maxMs, 2);
  ASSERT_EQ(s.timeline.size(), 1u);
  EXPECT_EQ(s.timeline[0].failures, 1u);
  EXPECT_GE(s.timeline[0].unixSecond, s.startUnixMs / 1000);
  EXPECT_LE(s.timeline[0].unixSecond, s.endUnixMs / 1000);
}

// The baseline of the recording benchmark: a book that does not record is
// left untouched by exchanges, and records again when switched back.
TEST(RecordBookTest, ExchangesOfABookThatDoesNotRecordLeaveNoTrace) {
  RecordBook book;
  book.Start();
  book.SetRecording(false);
  stats::Exchange(book, "Ping").End(Outcome::Success);
  EXPECT_TRUE(book.Summarize().operations.empty());
  book.SetRecording(true);
  stats::Exchange(book, "Ping").End(Outcome::Success);
  EXPECT_EQ(book.Summarize().total.count, 1u);
}

}  // namespace

namespace {

// Bytes add up per operation and in the total; each second keeps the most
// threads and runs that went at once in it, also those that ended within it.
TEST(RecordBookTest, BytesAndWhatRanAtOnce) {
  PinnedBook pinned(kStartNs);
  RecordBook& book = pinned.Book();
  const auto at = [](std::int64_t ms) { return PinnedBook::Steady(ms * kMs); };
  const RecordBook::Key get = book.KeyOf("GetUser");
  const RecordBook::Key send = book.KeyOf("SendMessage");
  for (int i = 0; i < 3; ++i) book.Begin(stats::Activity::Thread, at(300));
  book.Begin(stats::Activity::Run, at(400));
  book.Record(get, Outcome::Success, kMs, at(500), {100, 2'000});
  book.Finish(stats::Activity::Thread);
  book.Finish(stats::Activity::Thread);
  book.Finish(stats::Activity::Run);
  book.Record(send, Outcome::Code, kMs, at(1'500), {50, 0});
  book.Record(get, Outcome::SendFailure, kMs, at(2'500));  // nothing came back
  const RunSummary s = pinned.Summarize(3 * kNsPerSecond);

  ASSERT_EQ(s.operations.size(), 2u);
  EXPECT_EQ(s.operations[0].bytesSent, 100u);
  EXPECT_EQ(s.operations[0].bytesReceived, 2'000u);
  EXPECT_EQ(s.operations[1].bytesSent, 50u);
  EXPECT_EQ(s.total.bytesSent, 150u);
  EXPECT_EQ(s.total.bytesReceived, 2'000u);
  ASSERT_EQ(s.timeline.size(), 3u);
  EXPECT_EQ(s.timeline[0].activeThreads, 3);
  EXPECT_EQ(s.timeline[0].activeRuns, 1);
  EXPECT_EQ(s.timeline[1].activeThreads, 1);
  EXPECT_EQ(s.timeline[1].activeRuns, 0);
}

// Failure lines count by text with their first and last instant on the
// run's clock, most frequent first; texts beyond the bound share one entry
// and nothing is lost.
TEST(RecordBookTest, FailureLinesCountByText) {
  PinnedBook pinned(kStartNs);
  RecordBook& book = pinned.Book();
  const auto at = [](std::int64_t ms) { return PinnedBook::Steady(ms * kMs); };
  book.RecordFailure("获取用户失败", at(1'500));
  book.RecordFailure("创建群失败[7]", at(2'000));
  book.RecordFailure("创建群失败[7]", at(4'250));
  RunSummary s = pinned.Summarize(5 * kNsPerSecond);
  const std::int64_t base = kBaseUnixSecond * 1000;
  EXPECT_EQ(s.errors, (std::vector<stats::ErrorSummary>{{"创建群失败[7]", 2, base + 2'000, base + 4'250},
                                                        {"获取用户失败", 1, base + 1'500, base + 1'500}}));

  for (std::size_t i = 0; i < stats::kMaxErrorTexts + 50; ++i) book.RecordFailure("line " + std::to_string(i), at(3'000));
  s = pinned.Summarize(5 * kNsPerSecond);
  ASSERT_EQ(s.errors.size(), stats::kMaxErrorTexts);
  std::uint64_t count = 0;
  for (const auto& e : s.errors) count += e.count;
  EXPECT_EQ(count, 3 + stats::kMaxErrorTexts + 50);
  const auto other = std::find_if(s.errors.begin(), s.errors.end(),
                                  [](const stats::ErrorSummary& e) { return e.text == stats::kOtherErrors; });
  ASSERT_NE(other, s.errors.end());
  // Two texts were there; the lines after the first kMaxErrorTexts − 3 new ones share the entry.
  EXPECT_EQ(other->count, stats::kMaxErrorTexts + 50 - (stats::kMaxErrorTexts - 3));
}

}  // namespace
