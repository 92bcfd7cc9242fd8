#include "stats/summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/codec.h"
#include "stats/exchanges.h"

namespace {

using stats::RunSummary;
using stats::TeamRange;
using stats_test::kNsPerSecond;
using stats_test::PinnedBook;

constexpr std::int64_t kMs = 1'000'000;

// A summary as a run writes it: the book's part and the caller's.
RunSummary RunOf(PinnedBook& book, std::int64_t endNs, std::vector<TeamRange> teams, std::string status) {
  RunSummary s = book.Summarize(endNs);
  s.run = "load";
  s.status = std::move(status);
  s.clock = {true, -12};
  s.teams = std::move(teams);
  s.settings = {{"组数量", "2"}, {"url", "http://127.0.0.1:8080/test_model"}};
  return s;
}

TEST(SummaryJsonTest, RoundTripsThroughItsText) {
  PinnedBook book(250 * kMs);
  book.RecordAll(stats_test::RandomExchanges(2'000, kNsPerSecond, 5 * kNsPerSecond));
  const RunSummary s = RunOf(book, 6 * kNsPerSecond, {{0, 2}}, std::string(stats::kStatusFailed));
  ASSERT_EQ(s.operations.size(), 4u);
  ASSERT_EQ(s.timeline.size(), 4u);

  RunSummary decoded;
  ASSERT_EQ(stats::DecodeSummary(json::encode(s), decoded), std::nullopt);
  EXPECT_EQ(decoded, s);
}

TEST(SummaryJsonTest, RefusesWhatIsNoSummaryOfThisVersion) {
  struct Case {
    const char* name;
    std::string text;
    std::string said;  // a part of the error text
  };
  const Case cases[] = {
      {"not JSON", "{\"schema\":", "not a run summary"},
      {"no schema", "{}", "schema \"\""},
      {"another schema", R"({"schema":"imtest-log","version":1})", "\"imtest-log\""},
      {"no version", R"({"schema":"imtest-summary"})", "version 0"},
      {"a later version", R"({"schema":"imtest-summary","version":2})", "version 2"},
      {"a field of the wrong type", R"({"schema":"imtest-summary","version":1,"total":{"count":"7"}})", "count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSummary summary;
    summary.run = "untouched";
    const auto err = stats::DecodeSummary(c.text, summary);
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->find(c.said), std::string::npos) << *err;
    EXPECT_EQ(summary.run, "untouched");
  }
}

// One book saw every exchange; two others, started at other instants like
// two processes, saw a third and the rest of them. Merged, the parts must tell what
// the one book tells.
class MergeSummariesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto exchanges = stats_test::RandomExchanges(20'000, 2 * kNsPerSecond, 19 * kNsPerSecond);
    PinnedBook whole(250 * kMs);
    PinnedBook first(250 * kMs);
    PinnedBook second(1'600 * kMs);  // its timeline starts a second later
    whole.RecordAll(exchanges);
    for (std::size_t i = 0; i < exchanges.size(); ++i) (i % 3 == 0 ? first : second).Record(exchanges[i]);
    for (const std::int64_t late : {3 * kMs, 40 * kMs, 7 * kMs}) {
      whole.Book().RecordLatePass(late);
      (late == 3 * kMs ? first : second).Book().RecordLatePass(late);
    }
    whole_ = RunOf(whole, 20 * kNsPerSecond, {{0, 4}}, std::string(stats::kStatusFailed));
    first_ = RunOf(first, 20 * kNsPerSecond, {{0, 2}}, std::string(stats::kStatusCompleted));
    second_ = RunOf(second, 19 * kNsPerSecond, {{2, 2}}, std::string(stats::kStatusFailed));
    second_.run = "other";
  }

  void ExpectAsWhole(const RunSummary& merged) const {
    EXPECT_EQ(merged.startUnixMs, whole_.startUnixMs);
    EXPECT_EQ(merged.endUnixMs, whole_.endUnixMs);
    EXPECT_EQ(merged.durationSeconds, whole_.durationSeconds);
    EXPECT_EQ(merged.operations, whole_.operations);  // counts, rates, histograms, percentiles
    EXPECT_EQ(merged.total, whole_.total);
    EXPECT_EQ(merged.timeline, whole_.timeline);
    EXPECT_EQ(merged.latePasses, 3u);
    EXPECT_EQ(merged.maxLatenessMs, 40);
    EXPECT_EQ(merged.processes, 2);
    EXPECT_EQ(merged.teams, (std::vector<TeamRange>{{0, 2}, {2, 2}}));
    EXPECT_EQ(merged.status, stats::kStatusFailed);
  }

  RunSummary whole_;
  RunSummary first_;
  RunSummary second_;
};

TEST_F(MergeSummariesTest, PartsMergeIntoTheWhole) {
  ASSERT_NE(first_.operations, whole_.operations);  // the split is real
  ASSERT_FALSE(whole_.total.responseHistogram.buckets.empty());  // response times merge too
  RunSummary merged;
  ASSERT_EQ(stats::MergeSummaries({first_, second_}, merged), std::nullopt);
  ExpectAsWhole(merged);
  EXPECT_EQ(merged.run, "load");
  EXPECT_EQ(merged.settings, first_.settings);
  EXPECT_EQ(merged.clock, first_.clock);
}

TEST_F(MergeSummariesTest, OrderOfThePartsOnlyPicksTheRunName) {
  RunSummary merged;
  ASSERT_EQ(stats::MergeSummaries({second_, first_}, merged), std::nullopt);
  ExpectAsWhole(merged);
  EXPECT_EQ(merged.run, "other");
}

TEST_F(MergeSummariesTest, MergedSummariesMergeAgainAndSurviveTheirText) {
  RunSummary once;
  ASSERT_EQ(stats::MergeSummaries({first_}, once), std::nullopt);
  RunSummary decoded;
  ASSERT_EQ(stats::DecodeSummary(json::encode(once), decoded), std::nullopt);
  RunSummary merged;
  ASSERT_EQ(stats::MergeSummaries({decoded, second_}, merged), std::nullopt);
  ExpectAsWhole(merged);
}

TEST(MergeSummariesRulesTest, StatusIsTheWorst) {
  struct Case {
    std::vector<std::string> statuses;
    std::string merged;
  };
  const Case cases[] = {
      {{"completed", "completed"}, "completed"},
      {{"completed", "failed"}, "failed"},
      {{"stopped", "failed", "completed"}, "stopped"},
      {{"failed", "crashed"}, "crashed"},  // unknown: no success
  };
  for (const Case& c : cases) {
    std::vector<RunSummary> parts(c.statuses.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
      parts[i].status = c.statuses[i];
      parts[i].teams = {{static_cast<std::int64_t>(i), 1}};
    }
    RunSummary merged;
    ASSERT_EQ(stats::MergeSummaries(parts, merged), std::nullopt);
    EXPECT_EQ(merged.status, c.merged) << c.statuses.front();
    EXPECT_EQ(merged.processes, static_cast<std::int64_t>(parts.size()));
  }
}

TEST(MergeSummariesRulesTest, RefusesTeamsThatRanTwice) {
  struct Case {
    const char* name;
    std::vector<TeamRange> first;
    std::vector<TeamRange> second;
    std::vector<std::string> named;  // empty: they do not overlap
  };
  const Case cases[] = {
      {"adjacent", {{0, 2}}, {{2, 2}}, {}},
      {"inside", {{0, 4}}, {{2, 2}}, {"teams 0 to 3", "teams 2 to 3"}},
      {"one shared team", {{0, 2}, {4, 2}}, {{1, 1}}, {"teams 0 to 1", "teams 1 to 1"}},
      {"the same", {{3, 1}}, {{3, 1}}, {"teams 3 to 3"}},
      {"an empty range between", {{0, 3}}, {{2, 0}, {2, 2}}, {"teams 0 to 2", "teams 2 to 3"}},
      {"an empty range at a start", {{5, 0}}, {{5, 2}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RunSummary> parts(2);
    parts[0].teams = c.first;
    parts[1].teams = c.second;
    RunSummary merged;
    merged.run = "untouched";
    const auto err = stats::MergeSummaries(parts, merged);
    if (c.named.empty()) {
      EXPECT_EQ(err, std::nullopt);
      continue;
    }
    ASSERT_TRUE(err.has_value());
    for (const std::string& range : c.named) EXPECT_NE(err->find(range), std::string::npos) << *err;
    EXPECT_EQ(merged.run, "untouched");
  }
}

TEST(MergeSummariesRulesTest, RefusesAnEmptyList) {
  RunSummary merged;
  const auto err = stats::MergeSummaries({}, merged);
  ASSERT_TRUE(err.has_value());
  EXPECT_NE(err->find("no summaries"), std::string::npos) << *err;
}

}  // namespace
