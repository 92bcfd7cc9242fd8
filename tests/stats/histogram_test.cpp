/*
 * These tests hold LatencyHistogram against exact values from sorted samples. Percentiles must be
 * within half a bucket, and count, max and mean must be exact. The bucket layout must tile its
 * range with no gap or overlap. Any split of the samples merged back, directly or through the
 * bucket data and its JSON, must equal the histogram that saw them all.
 */
#include "stats/histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "json/codec.h"
#include "stats/samples.h"

namespace {

using stats::HistogramData;
using stats::LatencyHistogram;
using stats_test::EdgeSamples;
using stats_test::RandomSamples;
namespace layout = stats::layout;

using Samples = std::vector<std::int64_t>;

void RecordAll(LatencyHistogram& h, const Samples& samples) {
  for (const std::int64_t s : samples) h.Record(s);
}

// The nearest rank in whole per-mille, free of the histogram's floating point.
std::int64_t ExactAt(const Samples& sorted, std::uint64_t permille) {
  // This is ceil(permille × n / 1000), at least 1. For n = 3 and permille 500, (1500 + 999) / 1000
  // = 2 picks the median. Permille 0 gives rank 0, which is raised to 1, the smallest sample.
  const std::uint64_t rank = std::max<std::uint64_t>(1, (permille * sorted.size() + 999) / 1000);
  return sorted[rank - 1];
}

// Every percentile from 0 to 100 in steps of 0.1 against the sorted samples:
// within the promised half bucket (1/256) of the exact value clamped into
// the range and never above the maximum; the maximum itself at 100.
void ExpectPercentiles(const Samples& samples) {
  LatencyHistogram h;
  RecordAll(h, samples);
  Samples sorted = samples;
  std::sort(sorted.begin(), sorted.end());
  // Negative samples count as 0, so the maximum is never below 0.
  const std::int64_t max = std::max<std::int64_t>(0, sorted.back());
  ASSERT_EQ(h.Max(), max);
  // Percentile 100 is checked separately below.
  for (std::uint64_t permille = 0; permille < 1000; ++permille) {
    const double p = static_cast<double>(permille) / 10;
    const std::int64_t exact = ExactAt(sorted, permille);
    // An exact value below kLowestNs is expected at kLowestNs, and none above the histogram's
    // maximum.
    const std::int64_t promised = std::min(std::clamp(exact, layout::kLowestNs, layout::kHighestNs), max);
    const std::int64_t answer = h.ValueAtPercentile(p);
    ASSERT_LE(std::abs(answer - promised), static_cast<double>(promised) / 256)
        << "p" << p << " of " << samples.size() << " samples: exact " << exact;
    ASSERT_LE(answer, max) << "p" << p;
  }
  EXPECT_EQ(h.ValueAtPercentile(100), max);
}

TEST(LatencyHistogramTest, PercentilesOfRandomSamplesOfEverySize) {
  // Few samples make a rank one off land on a far other sample.
  for (const std::size_t n : {1, 2, 3, 7, 10, 999, 1000, 1001, 100'000}) {
    SCOPED_TRACE(n);
    ExpectPercentiles(RandomSamples(n, n));
  }
}

TEST(LatencyHistogramTest, PercentilesOfEdgeValues) {
  ExpectPercentiles(EdgeSamples());
  for (const std::int64_t value : EdgeSamples()) {
    SCOPED_TRACE(value);
    ExpectPercentiles({value});
    ExpectPercentiles({value, value + 1, 10'000});
  }
}

TEST(LatencyHistogramTest, CountMaxAndMeanAreExact) {
  struct Case {
    const char* name;
    Samples samples;
    double mean;
  };
  const Case cases[] = {
      {"empty", {}, 0},
      {"one", {1'234'567}, 1'234'567},
      {"below 1 µs", {0, 1, 2}, 1},
      {"beyond 1 hour", {7'200'000'000'000, 10'800'000'000'000}, 9'000'000'000'000},
      {"negative counts as 0", {-5, 10}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LatencyHistogram h;
    RecordAll(h, c.samples);
    EXPECT_EQ(h.Count(), c.samples.size());
    EXPECT_EQ(h.Max(),
              c.samples.empty() ? 0 : std::max<std::int64_t>(0, *std::max_element(c.samples.begin(), c.samples.end())));
    EXPECT_DOUBLE_EQ(h.Mean(), c.mean);
  }
}

TEST(LatencyHistogramTest, EmptyAnswersZeroAndOddPercentsStayInRange) {
  const LatencyHistogram empty;
  EXPECT_EQ(empty.ValueAtPercentile(50), 0);
  EXPECT_TRUE(empty.Data().buckets.empty());

  LatencyHistogram h;
  RecordAll(h, {5'000, 50'000, 500'000});
  const auto lowest = h.ValueAtPercentile(0);
  EXPECT_NEAR(lowest, 5'000, 5'000 / 256.0);
  // A negative or NaN percent answers like 0, and one above 100 answers the maximum.
  EXPECT_EQ(h.ValueAtPercentile(-10), lowest);
  EXPECT_EQ(h.ValueAtPercentile(std::numeric_limits<double>::quiet_NaN()), lowest);
  EXPECT_EQ(h.ValueAtPercentile(1e9), 500'000);
}

// The layout leaves no gap and no overlap: every bucket's lower bound falls in
// it, the value below in the bucket before, and no bucket is wider than 1/128
// of its lower bound.
TEST(LatencyHistogramTest, BucketsTileTheRange) {
  // Everything below kLowestNs falls in slot 0, and the largest int64 falls in the last slot.
  EXPECT_EQ(layout::Slot(layout::kLowestNs - 1), 0u);
  EXPECT_EQ(layout::Slot(std::numeric_limits<std::int64_t>::max()), layout::kSlots - 1);
  EXPECT_LE(layout::LowerBound(layout::kSlots - 1), layout::kHighestNs);
  for (std::size_t slot = 1; slot < layout::kSlots; ++slot) {
    const std::int64_t lower = layout::LowerBound(slot);
    ASSERT_EQ(layout::Slot(lower), slot);
    ASSERT_EQ(layout::Slot(lower - 1), slot - 1);
    const std::int64_t width = lower - layout::LowerBound(slot - 1);
    // A width of at most 1/128 of the lower bound keeps a bucket's middle within the 1/256 that
    // ExpectPercentiles allows.
    ASSERT_LE(width * 128, layout::LowerBound(slot - 1)) << slot;
  }
}

// One histogram that saw every sample, against a split of the samples merged
// back together.
class LatencyHistogramMergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Edge samples are added so that the splits also cover both ends of the range.
    samples_ = RandomSamples(20'000);
    const Samples edges = EdgeSamples();
    samples_.insert(samples_.end(), edges.begin(), edges.end());
    RecordAll(whole_, samples_);
  }

  void ExpectSameAsWhole(const LatencyHistogram& h) const {
    EXPECT_EQ(h.Count(), whole_.Count());
    EXPECT_EQ(h.Max(), whole_.Max());
    EXPECT_EQ(h.Mean(), whole_.Mean());
    EXPECT_EQ(h.Data(), whole_.Data());
    // All 1001 percentiles must be identical, not just close, since a merge must rebuild the same
    // buckets.
    for (int permille = 0; permille <= 1000; ++permille) {
      ASSERT_EQ(h.ValueAtPercentile(permille / 10.0), whole_.ValueAtPercentile(permille / 10.0)) << permille;
    }
  }

  Samples samples_;
  LatencyHistogram whole_;
};

TEST_F(LatencyHistogramMergeTest, EverySplitMergesBackExactly) {
  struct Split {
    const char* name;
    std::function<bool(std::size_t index, std::int64_t value)> toFirst;
  };
  const Split splits[] = {
      {"all to the second", [](std::size_t, std::int64_t) { return false; }},
      {"all to the first", [](std::size_t, std::int64_t) { return true; }},
      {"alternate", [](std::size_t i, std::int64_t) { return i % 2 == 0; }},
      {"halves", [this](std::size_t i, std::int64_t) { return i < samples_.size() / 2; }},
      {"short and long", [](std::size_t, std::int64_t v) { return v < 1'000'000; }},
      {"scattered", [](std::size_t i, std::int64_t) { return (i * 2654435761u) % 7 < 3; }},
  };
  for (const Split& split : splits) {
    SCOPED_TRACE(split.name);
    LatencyHistogram first;
    LatencyHistogram second;
    for (std::size_t i = 0; i < samples_.size(); ++i) {
      (split.toFirst(i, samples_[i]) ? first : second).Record(samples_[i]);
    }
    // This merges from the bucket data alone, the way a summary file carries the parts.
    LatencyHistogram viaData;  // the way a summary file carries them
    viaData.Merge(first.Data());
    viaData.Merge(second.Data());
    // This comes after viaData has read first's data, which this merge changes.
    first.Merge(second);
    ExpectSameAsWhole(first);
    ExpectSameAsWhole(viaData);
  }
}

TEST_F(LatencyHistogramMergeTest, MergingIntoAnEmptyOneCopies) {
  LatencyHistogram empty;
  empty.Merge(whole_);
  ExpectSameAsWhole(empty);
}

TEST_F(LatencyHistogramMergeTest, RebuildsFromItsBucketListAndItsJson) {
  ExpectSameAsWhole(LatencyHistogram(whole_.Data()));

  HistogramData decoded;
  // A false result means decode found no error.
  ASSERT_FALSE(json::decode(json::encode(whole_.Data()), decoded));
  ExpectSameAsWhole(LatencyHistogram(decoded));
}

}  // namespace
