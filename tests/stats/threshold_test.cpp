// Thresholds: which texts are thresholds and what they mean, and how a
// summary's figures judge them.
#include "stats/threshold.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

using stats::OperationSummary;
using stats::RunSummary;
using stats::Threshold;
using Metric = Threshold::Metric;

// The operation names that ParseThreshold accepts before a ":"; the bad-text cases show that
// matching is case-sensitive ("ping" is refused).
constexpr std::array<std::string_view, 3> kOperations = {"Ping", "AddSingleMsg", "ReadUser"};
// Nanoseconds per millisecond: histograms record nanoseconds, so 104 ms is recorded as
// 104'000'000.
constexpr std::int64_t kMs = 1'000'000;

// With no "Name:" prefix the threshold judges the whole run and `operation` stays empty. A unit
// suffix is allowed only where it fits the metric: "ms" on latency, "%" on failures, "/s" on rate.
// The limit keeps that unit's number, so "10ms" gives 10 and "0.5%" gives 0.5.
TEST(ThresholdParse, GoodTexts) {
  const struct {
    const char* text;
    const char* operation;
    Metric metric;
    double limit;
  } cases[] = {
      {"p99<200", "", Metric::P99, 200},
      {"p50<0.5", "", Metric::P50, 0.5},
      {"p90<10ms", "", Metric::P90, 10},
      {"Ping:p95<12.5", "Ping", Metric::P95, 12.5},
      {"AddSingleMsg:max<1000", "AddSingleMsg", Metric::Max, 1000},
      {"mean<3", "", Metric::Mean, 3},
      {"failures<0.5%", "", Metric::Failures, 0.5},
      {"ReadUser:failures<1", "ReadUser", Metric::Failures, 1},
      {"rate>100", "", Metric::Rate, 100},
      {"Ping:rate>2.5/s", "Ping", Metric::Rate, 2.5},
      {"failures<0", "", Metric::Failures, 0},
  };
  // Every case must parse without an error (nullopt) and keep the whole text, prefix and suffix
  // included, in `expr`.
  for (const auto& c : cases) {
    Threshold t;
    ASSERT_EQ(stats::ParseThreshold(c.text, kOperations, t), std::nullopt) << c.text;
    EXPECT_EQ(t.expr, c.text);
    EXPECT_EQ(t.operation, c.operation) << c.text;
    EXPECT_EQ(t.metric, c.metric) << c.text;
    EXPECT_EQ(t.limit, c.limit) << c.text;
  }
}

// Only the first ":" separates the operation, so in "Ping:Ping:p99<1" the rest, "Ping:p99", is
// read as the metric. A suffix that does not fit the metric ("%" on p99, "ms" on failures) is
// refused as not being a number.
TEST(ThresholdParse, BadTextsSayWhatIsWrong) {
  const struct {
    const char* text;
    const char* said;
  } cases[] = {
      {"", "expected METRIC<LIMIT"},
      {"p99", "expected METRIC<LIMIT"},
      {"p99=200", "expected METRIC<LIMIT"},
      {"p98<200", "unknown metric \"p98\""},
      {"P99<200", "unknown metric \"P99\""},
      {"p99>200", "p99 takes \"<\""},
      {"rate<5", "rate takes \">\""},
      {"p99<", "the limit must be a number"},
      {"p99<abc", "the limit must be a number"},
      {"p99<-1", "the limit must be a number of 0 or more"},
      {"p99<200%", "the limit must be a number"},
      {"failures<0.5ms", "the limit must be a number"},
      {"p99<inf", "the limit must be a number"},
      {"p99< 200", "the limit must be a number"},
      {"Nope:p99<200", "unknown operation \"Nope\""},
      {"ping:p99<200", "unknown operation \"ping\""},
      {":p99<200", "no operation before \":\""},
      {"Ping:Ping:p99<1", "unknown metric \"Ping:p99\""},
  };
  for (const auto& c : cases) {
    Threshold t;
    // A sentinel that shows a failed parse leaves the Threshold unwritten.
    t.expr = "untouched";
    const auto err = stats::ParseThreshold(c.text, kOperations, t);
    ASSERT_TRUE(err) << c.text;
    EXPECT_NE(err->find(c.said), std::string::npos) << *err;
    // rfind(prefix, 0) == 0 is a starts-with test: every error begins by quoting the text it
    // refused.
    EXPECT_EQ(err->rfind("threshold \"" + std::string(c.text) + "\": ", 0), 0u) << *err;
    EXPECT_EQ(t.expr, "untouched");
  }
}

// Two operations: Ping paced (its response times are 100 ms longer than its
// durations), ReadUser not; the run lasted 10 s and Ping ran in 2 of them.
class ThresholdJudge : public ::testing::Test {
 protected:
  // Ping records durations of 1 to 4 ms and responses of 101 to 104 ms; ReadUser records 10 and 20
  // ms. Outcomes give Ping 4 requests with 1 failure (25 %) and ReadUser 2 with none, so the run
  // has 1 failure in 6 (16.67 %). The timeline and outcomes must be set before FinishOperation
  // derives the figures, and TotalOf must run after every operation is finished.
  ThresholdJudge() {
    summary.startUnixMs = 1'000'000;
    summary.endUnixMs = 1'010'000;
    summary.durationSeconds = 10;
    summary.operations = {Op("Ping", {1, 2, 3, 4}, 100 * kMs), Op("ReadUser", {10, 20}, -1)};
    summary.operations[0].timeline = {Second(1'000, 2), Second(1'001, 2)};
    summary.operations[0].outcomes = {3, 1, 0, 0, 0};
    summary.operations[1].outcomes = {2, 0, 0, 0, 0};
    for (OperationSummary& op : summary.operations) stats::FinishOperation(op, summary.durationSeconds);
    summary.total = stats::TotalOf(summary.operations, summary.durationSeconds);
  }

  // `latenessNs` < 0: not paced.
  static OperationSummary Op(const char* name, const std::vector<std::int64_t>& ms, std::int64_t latenessNs) {
    OperationSummary op;
    op.name = name;
    const auto latency = std::make_unique<stats::LatencyHistogram>();
    const auto response = std::make_unique<stats::LatencyHistogram>();
    for (const std::int64_t m : ms) {
      latency->Record(m * kMs);
      if (latenessNs >= 0) response->Record(m * kMs + latenessNs);
    }
    op.histogram = latency->Data();
    op.responseHistogram = response->Data();
    return op;
  }
  // Builds one timeline entry: a Unix second and the number of requests started in it.
  static stats::SecondSummary Second(std::int64_t unixSecond, std::uint64_t requests) {
    stats::SecondSummary s;
    s.unixSecond = unixSecond;
    s.requests = requests;
    return s;
  }

  // EXPECT_FALSE on the returned optional requires each text to parse with no error. The results
  // come back in the order of `texts`.
  std::vector<stats::ThresholdResult> Judge(const std::vector<std::string>& texts) {
    std::vector<Threshold> thresholds(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_FALSE(stats::ParseThreshold(texts[i], kOperations, thresholds[i]));
    return stats::EvaluateThresholds(thresholds, summary);
  }

  RunSummary summary;
};

// Values come from histograms and are approximate, so the tolerance is 0.4 % of the value, plus
// 1e-9 for cases whose value is 0. The comparison is strict: a value equal to its limit fails.
// AddSingleMsg is a known name with no summary, so its value is 0 and it fails.
TEST_F(ThresholdJudge, EachMetricMeasuresItsFigure) {
  const struct {
    const char* text;
    double value;
    bool ok;
  } cases[] = {
      {"Ping:max<104.5", 104, true},       // the response time of the paced operation
      {"Ping:max<104", 104, false},        // a limit is not reached, it is passed
      {"ReadUser:max<20.5", 20, true},     // the duration of the unpaced one
      {"ReadUser:mean<15.5", 15, true},
      {"max<104.5", 104, true},            // together: each by its own kind
      {"Ping:failures<25.5%", 25, true},
      {"failures<16.6", 100.0 / 6, false},
      {"ReadUser:failures<0.1", 0, true},
      {"Ping:rate>1.9", 2, true},          // over the 2 s in which Ping ran, not the run's 10
      {"rate>0.61", 0.6, false},           // the run's
      {"AddSingleMsg:p99<1000", 0, false}, // nothing to judge
  };
  for (const auto& c : cases) {
    const auto results = Judge({c.text});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].expr, c.text);
    EXPECT_NEAR(results[0].value, c.value, c.value * 0.004 + 1e-9) << c.text;
    EXPECT_EQ(results[0].ok, c.ok) << c.text;
  }
}

// AllPassed holds for an empty list. ThresholdLines puts one line per result, in order, with the
// value to two decimals and a mark, and no newline after the last line.
TEST_F(ThresholdJudge, ResultsKeepTheirOrderAndPrintWithTheirVerdict) {
  const auto results = Judge({"ReadUser:max<20.5", "ReadUser:max<5"});
  EXPECT_FALSE(stats::AllPassed(results));
  EXPECT_TRUE(stats::AllPassed({}));
  EXPECT_EQ(stats::ThresholdLines(results),
            "threshold ReadUser:max<20.5: 20.00 ✔\nthreshold ReadUser:max<5: 20.00 ✘");
}

}  // namespace
