/*
 * Tests that summaries survive their JSON text and that summaries of parts of a run merge into
 * what one book of the whole run would report. RunOf builds a summary from a PinnedBook and then
 * sets the fields the caller supplies. DecodeSummary and MergeSummaries both return no value on
 * success or an error text, and the tests check that a refused call leaves its output untouched.
 * The fixture splits one set of exchanges across two books and merges their summaries. The rule
 * tests then cover status, team overlap, run ids, settings, failure texts and an empty list.
 */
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

// Durations and instants are in nanoseconds, so 250 * kMs is 250 ms.
constexpr std::int64_t kMs = 1'000'000;

// A summary as a run writes it: the book's part and the caller's.
RunSummary RunOf(PinnedBook& book, std::int64_t endNs, std::vector<TeamRange> teams, std::string status) {
  // Summarize fills the statistics the book recorded; the lines below set the fields it leaves to
  // the caller.
  RunSummary s = book.Summarize(endNs);
  s.run = "load";
  s.status = std::move(status);
  s.clock = {true, -12};
  s.teams = std::move(teams);
  // A non-ASCII key and a value with slashes and a colon also go through the JSON text. Both parts
  // of the merge fixture get these same settings, so they are shared and survive a merge.
  s.settings = {{"组数量", "2"}, {"url", "http://127.0.0.1:8080/test_model"}};
  return s;
}

TEST(SummaryJsonTest, RoundTripsThroughItsText) {
  PinnedBook book(250 * kMs);
  book.RecordAll(stats_test::RandomExchanges(2'000, kNsPerSecond, 5 * kNsPerSecond));
  // A TeamRange is a first team and a count, so {0, 2} covers teams 0 and 1.
  const RunSummary s = RunOf(book, 6 * kNsPerSecond, {{0, 2}}, std::string(stats::kStatusFailed));
  // These guards make sure the equality below compares filled lists rather than two empty ones.
  ASSERT_EQ(s.operations.size(), 4u);
  ASSERT_EQ(s.timeline.size(), 4u);

  RunSummary decoded;
  // A decode matching the encoded summary field for field proves that every field is written and
  // read back.
  ASSERT_EQ(stats::DecodeSummary(json::encode(s), decoded), std::nullopt);
  EXPECT_EQ(decoded, s);
}

TEST(SummaryJsonTest, RefusesWhatIsNoSummaryOfThisVersion) {
  struct Case {
    const char* name;
    std::string text;
    std::string said;  // a part of the error text
  };
  // The cases cover text that does not parse, a missing or foreign schema (quoted in the message),
  // a missing, zero or later version, and a field of the wrong type, which the message names.
  const Case cases[] = {
      {"not JSON", "{\"schema\":", "not an imtest summary"},
      {"no schema", "{}", "not an imtest summary"},
      {"another schema", R"({"schema":"imtest-log","version":1})", "\"imtest-log\""},
      {"no version", R"({"schema":"imtest-summary"})", "not an imtest summary"},
      {"version 0", R"({"schema":"imtest-summary","version":0})", "version 0 is not supported"},
      {"a later version", R"({"schema":"imtest-summary","version":2})", "version 2"},
      {"a field of the wrong type", R"({"schema":"imtest-summary","version":1,"total":{"count":"7"}})", "count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSummary summary;
    // This sentinel shows a refused decode leaves its output as it was.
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
  // gtest runs SetUp before every TEST_F, so each test gets fresh summaries.
  void SetUp() override {
    const auto exchanges = stats_test::RandomExchanges(20'000, 2 * kNsPerSecond, 19 * kNsPerSecond);
    PinnedBook whole(250 * kMs);
    PinnedBook first(250 * kMs);
    PinnedBook second(1'600 * kMs);  // its timeline starts a second later
    whole.RecordAll(exchanges);
    // Every third exchange (indices 0, 3, 6, …) goes to first and the rest to second.
    for (std::size_t i = 0; i < exchanges.size(); ++i) (i % 3 == 0 ? first : second).Record(exchanges[i]);
    // The whole book sees all three late passes, first only the 3 ms one, and second the 40 ms and
    // 7 ms ones. The merge must therefore count 3 and keep the largest, 40 ms.
    for (const std::int64_t late : {3 * kMs, 40 * kMs, 7 * kMs}) {
      whole.Book().RecordLatePass(late);
      (late == 3 * kMs ? first : second).Book().RecordLatePass(late);
    }
    // The whole has teams 0 to 3, which the parts split as {0, 2} and {2, 2}. Its status is
    // failed, the worse of the parts' completed and failed. Second ends at 19 s but first at 20 s,
    // so the merged end must equal the whole's 20 s.
    whole_ = RunOf(whole, 20 * kNsPerSecond, {{0, 4}}, std::string(stats::kStatusFailed));
    first_ = RunOf(first, 20 * kNsPerSecond, {{0, 2}}, std::string(stats::kStatusCompleted));
    second_ = RunOf(second, 19 * kNsPerSecond, {{2, 2}}, std::string(stats::kStatusFailed));
    // A distinct run name lets the order test see which part's name the merge keeps.
    second_.run = "other";
  }

  // This checks only what a merge must share with the single book. Processes and teams differ from
  // the whole by design, and run, settings and clock are checked by each test.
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
    // Each part's range is kept as it is, not joined into the whole's {0, 4}.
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
  // Without file names the merge uses its default third argument.
  ASSERT_EQ(stats::MergeSummaries({first_, second_}, merged), std::nullopt);
  ExpectAsWhole(merged);
  EXPECT_EQ(merged.run, "load");
  EXPECT_EQ(merged.settings, first_.settings);
  EXPECT_EQ(merged.clock, first_.clock);
}

// Reversing the parts changes nothing but the run name, which comes from the first part.
TEST_F(MergeSummariesTest, OrderOfThePartsOnlyPicksTheRunName) {
  RunSummary merged;
  ASSERT_EQ(stats::MergeSummaries({second_, first_}, merged), std::nullopt);
  ExpectAsWhole(merged);
  EXPECT_EQ(merged.run, "other");
}

// Merging a single part and decoding the result must give a summary that merges onward like the
// original part.
TEST_F(MergeSummariesTest, MergedSummariesMergeAgainAndSurviveTheirText) {
  RunSummary once;
  ASSERT_EQ(stats::MergeSummaries({first_}, once), std::nullopt);
  RunSummary decoded;
  ASSERT_EQ(stats::DecodeSummary(json::encode(once), decoded), std::nullopt);
  RunSummary merged;
  ASSERT_EQ(stats::MergeSummaries({decoded, second_}, merged), std::nullopt);
  ExpectAsWhole(merged);
}

// From the cases, stopped outranks failed, failed outranks completed, and an unknown status
// outranks failed.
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
      // Each part gets its own single team, so the overlap check never refuses these parts.
      parts[i].teams = {{static_cast<std::int64_t>(i), 1}};
    }
    RunSummary merged;
    ASSERT_EQ(stats::MergeSummaries(parts, merged), std::nullopt);
    EXPECT_EQ(merged.status, c.merged) << c.statuses.front();
    EXPECT_EQ(merged.processes, static_cast<std::int64_t>(parts.size()));
  }
}

// The message names exactly the teams that ran twice and the two files.
TEST(MergeSummariesRulesTest, RefusesTeamsThatRanTwice) {
  // Team ranges are compared across parts and within one part. An overlap is reported as a single
  // team or as "teams a to b".
  struct Case {
    const char* name;
    std::vector<TeamRange> first;
    std::vector<TeamRange> second;
    std::string said;  // empty: they do not overlap
  };
  // A range with count 0 covers no team, so {5, 0} does not clash with {5, 2}. {2, 2} against {3,
  // 3} covers 2–3 and 3–5 and so shares only team 3.
  const Case cases[] = {
      {"adjacent", {{0, 2}}, {{2, 2}}, ""},
      {"inside", {{0, 4}}, {{2, 2}}, "a.json and b.json both ran teams 2 to 3"},
      {"one shared team", {{0, 2}, {4, 2}}, {{1, 1}}, "a.json and b.json both ran team 1"},
      {"the last of one, the first of the other", {{2, 2}}, {{3, 3}}, "a.json and b.json both ran team 3"},
      {"the same", {{3, 1}}, {{3, 1}}, "both ran team 3"},
      {"an empty range between", {{0, 3}}, {{2, 0}, {2, 2}}, "both ran team 2"},
      {"an empty range at a start", {{5, 0}}, {{5, 2}}, ""},
      {"within one part", {{0, 3}, {1, 1}}, {{9, 1}}, "a.json ran team 1 twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RunSummary> parts(2);
    parts[0].teams = c.first;
    parts[1].teams = c.second;
    RunSummary merged;
    merged.run = "untouched";
    const auto err = stats::MergeSummaries(parts, merged, {"a.json", "b.json"});
    if (c.said.empty()) {
      EXPECT_EQ(err, std::nullopt);
      continue;
    }
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->find(c.said), std::string::npos) << *err;
    EXPECT_EQ(merged.run, "untouched");
  }
}

// Parts of another run (a re-run of some shards) or of another scenario are
// refused, naming both files; old summaries without either still merge.
TEST(MergeSummariesRulesTest, RefusesPartsOfOtherRunsOrScenarios) {
  struct Case {
    const char* name;
    std::string secondRunId;
    std::string secondDigest;
    std::string said;  // empty: merged
  };
  const Case cases[] = {
      {"one run", "run-1", "abc", ""},
      {"another run id", "run-2", "abc", "a.json and c.json are parts of different runs (run id \"run-1\" and \"run-2\")"},
      {"no run id", "", "abc", "run id \"run-1\" and none"},
      {"another scenario", "run-1", "abd", "a.json and c.json ran different scenarios"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RunSummary> parts(3);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      parts[i].teams = {{static_cast<std::int64_t>(i), 1}};
      // All three parts share the run id and digest, and only the third is then changed. Each
      // message therefore names a.json and c.json.
      parts[i].runId = "run-1";
      parts[i].scenarioDigest = "abc";
    }
    parts[2].runId = c.secondRunId;
    parts[2].scenarioDigest = c.secondDigest;
    RunSummary merged;
    const auto err = stats::MergeSummaries(parts, merged, {"a.json", "b.json", "c.json"});
    if (c.said.empty()) {
      EXPECT_EQ(err, std::nullopt);
      EXPECT_EQ(merged.runId, "run-1");
      EXPECT_EQ(merged.scenarioDigest, "abc");
      continue;
    }
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->find(c.said), std::string::npos) << *err;
  }
  // Default summaries carry no run id or digest. Only old[1] gets a team range, and the two parts
  // must still merge.
  std::vector<RunSummary> old(2);
  old[1].teams = {{1, 1}};
  RunSummary merged;
  EXPECT_EQ(stats::MergeSummaries(old, merged), std::nullopt) << "summaries from before run ids";
}

// Every part's teams and settings are kept; the merged settings are those
// all parts share; a merged summary merged again keeps its parts' records.
TEST(MergeSummariesRulesTest, KeepsEveryPartsSettings) {
  std::vector<RunSummary> parts(2);
  parts[0].teams = {{0, 2}};
  // The first and third keys have equal values in both parts, while the second key's value
  // differs. Only the first and third keys survive in the merged settings.
  parts[0].settings = {{"组数量", "2"}, {"资源库", "0/store.json"}, {"服务器地址", "im:8080"}};
  parts[1].teams = {{2, 2}};
  parts[1].settings = {{"组数量", "2"}, {"资源库", "1/store.json"}, {"服务器地址", "im:8080"}};
  RunSummary merged;
  ASSERT_EQ(stats::MergeSummaries(parts, merged, {"0.json", "1.json"}), std::nullopt);
  EXPECT_EQ(merged.settings, (std::vector<stats::Setting>{{"组数量", "2"}, {"服务器地址", "im:8080"}}));
  ASSERT_EQ(merged.parts.size(), 2u);
  // Each part record keeps its file name, its own teams and all its settings.
  EXPECT_EQ(merged.parts[0], (stats::PartSummary{"0.json", "", {{0, 2}}, parts[0].settings}));
  EXPECT_EQ(merged.parts[1], (stats::PartSummary{"1.json", "", {{2, 2}}, parts[1].settings}));

  RunSummary third;
  third.teams = {{4, 1}};
  // The third part has a different value for the first key and lacks the others, so no setting is
  // shared by all three. The merged summary's two part records come before the new one, giving
  // three.
  third.settings = {{"组数量", "1"}};
  RunSummary again;
  ASSERT_EQ(stats::MergeSummaries({merged, third}, again, {"merged.json", "2.json"}), std::nullopt);
  ASSERT_EQ(again.parts.size(), 3u);
  EXPECT_EQ(again.parts[0].file, "0.json");
  EXPECT_EQ(again.parts[2].file, "2.json");
  EXPECT_TRUE(again.settings.empty()) << "no setting is shared by all three";
}

// Failure texts add up by text, first and last over all parts, most
// frequent first; beyond the bound the rarest count together.
TEST(MergeSummariesRulesTest, FailureTextsAddUp) {
  std::vector<RunSummary> parts(2);
  parts[0].teams = {{0, 1}};
  // A failure text entry is the text, a count, and first and last times in Unix ms.
  parts[0].errors = {{"创建群失败", 3, 1'000, 5'000}, {"获取用户失败", 1, 2'000, 2'000}};
  parts[1].teams = {{1, 1}};
  parts[1].errors = {{"获取用户失败", 4, 900, 9'000}};
  RunSummary merged;
  ASSERT_EQ(stats::MergeSummaries(parts, merged), std::nullopt);
  // The shared text adds up to 1 + 4 = 5, with first min(2000, 900) = 900 and last max(2000, 9000)
  // = 9000. With a count of 5 it sorts before the count of 3.
  EXPECT_EQ(merged.errors, (std::vector<stats::ErrorSummary>{{"获取用户失败", 5, 900, 9'000},
                                                             {"创建群失败", 3, 1'000, 5'000}}));

  // Adding kMaxErrorTexts + 10 texts, each seen once, makes more texts than the bound allows.
  for (std::size_t i = 0; i < stats::kMaxErrorTexts + 10; ++i)
    parts[1].errors.push_back({"failure " + std::to_string(i), 1, static_cast<std::int64_t>(i), 100'000});
  ASSERT_EQ(stats::MergeSummaries(parts, merged), std::nullopt);
  ASSERT_EQ(merged.errors.size(), stats::kMaxErrorTexts);
  // The list is cut at kMaxErrorTexts, with the last slot holding kOtherErrors. That entry's count
  // and times cover every text folded into it.
  EXPECT_EQ(merged.errors.back().text, stats::kOtherErrors);
  std::uint64_t count = 0;
  for (const auto& e : merged.errors) count += e.count;
  EXPECT_EQ(count, 3u + 5u + stats::kMaxErrorTexts + 10) << "nothing lost by folding";
  EXPECT_EQ(merged.errors.back().lastUnixMs, 100'000);
}

// An empty list is refused with an error rather than yielding an empty summary.
TEST(MergeSummariesRulesTest, RefusesAnEmptyList) {
  RunSummary merged;
  const auto err = stats::MergeSummaries({}, merged);
  ASSERT_TRUE(err.has_value());
  EXPECT_NE(err->find("no summaries"), std::string::npos) << *err;
}

}  // namespace
