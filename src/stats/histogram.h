#pragma once
// Latency histograms in nanoseconds: many threads record into one at once
// without a lock, and histograms of one layout merge exactly, so the
// summaries of several processes add up to the histogram of one process that
// saw every request.
//
// Buckets are log-linear: each power of two is cut into 2^SubBits equal
// sub-buckets, so a bucket is at most 1/2^SubBits of its lower bound wide.
// Answers are bucket midpoints, within half a bucket of the true value. The
// range is 1 µs to 1 hour: shorter durations count in the lowest bucket,
// longer ones in the highest. LatencyHistogram (128 sub-buckets, within
// 0.4 %) is the one per operation; TimelineHistogram (8 sub-buckets, within
// 6.25 %, ~2 KiB) the one per second of a run.
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/codec.h"

namespace stats {

// The bucket layouts, the one place that maps durations to buckets.
namespace layout {

constexpr std::int64_t kLowestNs = 1'000;
constexpr std::int64_t kHighestNs = 3'600'000'000'000;

// A raw index is (e << SubBits) + (v >> e) with e = bit_width(v) − SubBits − 1:
// the exponent in front of the top SubBits + 1 bits of v (2^SubBits + the
// sub-bucket). It needs no division, and the indexes of consecutive powers of
// two run on without a gap. Raw bucket i starts at (i − (e << SubBits)) << e
// and is 2^e wide; the slots of a histogram are the raw buckets from 1 µs's
// to 1 hour's.
template <int SubBits>
struct Buckets {
  static constexpr int kSubBits = SubBits;

  // For v ≥ 2^(SubBits + 1) (e ≥ 1); every clamped duration is.
  static constexpr int Exponent(std::uint64_t v) { return std::bit_width(v) - (kSubBits + 1); }
  static constexpr std::size_t RawIndex(std::uint64_t v) {
    const int e = Exponent(v);
    return (static_cast<std::size_t>(e) << kSubBits) + static_cast<std::size_t>(v >> e);
  }
  static constexpr std::size_t kFirstRaw = RawIndex(kLowestNs);
  static constexpr std::size_t kSlots = RawIndex(kHighestNs) - kFirstRaw + 1;

  // The slot of a duration; those out of range count at the nearest end.
  static constexpr std::size_t Slot(std::int64_t ns) {
    const auto clamped = ns < kLowestNs ? kLowestNs : ns > kHighestNs ? kHighestNs : ns;
    return RawIndex(static_cast<std::uint64_t>(clamped)) - kFirstRaw;
  }
  static constexpr int SlotExponent(std::size_t slot) { return static_cast<int>((slot + kFirstRaw) >> kSubBits) - 1; }
  static constexpr std::int64_t LowerBound(std::size_t slot) {
    const int e = SlotExponent(slot);
    return static_cast<std::int64_t>(slot + kFirstRaw - (static_cast<std::size_t>(e) << kSubBits)) << e;
  }
  // The answer for a duration in the slot: at most half a width off.
  static constexpr std::int64_t Midpoint(std::size_t slot) {
    return LowerBound(slot) + (std::int64_t{1} << SlotExponent(slot)) / 2;
  }
};

// The layout of LatencyHistogram, by the short names.
using Latency = Buckets<7>;
constexpr int kSubBits = Latency::kSubBits;
constexpr std::size_t kSlots = Latency::kSlots;
constexpr std::size_t Slot(std::int64_t ns) { return Latency::Slot(ns); }
constexpr std::int64_t LowerBound(std::size_t slot) { return Latency::LowerBound(slot); }
constexpr std::int64_t Midpoint(std::size_t slot) { return Latency::Midpoint(slot); }

static_assert(LowerBound(0) == kLowestNs, "1 µs starts a bucket: nothing in range shares the lowest one");

}  // namespace layout

// One non-empty bucket: its lower bound and how many durations fell in it.
struct BucketCount {
  std::int64_t fromNs = 0;
  std::uint64_t count = 0;

  friend bool operator==(const BucketCount&, const BucketCount&) = default;
};

// What a summary file carries of a histogram; a histogram rebuilt from it
// equals the original.
struct HistogramData {
  std::int64_t sumNs = 0;
  std::int64_t maxNs = 0;
  std::vector<BucketCount> buckets;  // ascending, non-empty ones only

  friend bool operator==(const HistogramData&, const HistogramData&) = default;
};

constexpr auto jsonFields(std::type_identity<BucketCount>) {
  return std::tuple{json::field("from_ns", &BucketCount::fromNs), json::field("count", &BucketCount::count)};
}
constexpr auto jsonFields(std::type_identity<HistogramData>) {
  return std::tuple{json::field("sum_ns", &HistogramData::sumNs), json::field("max_ns", &HistogramData::maxNs),
                    json::field("buckets", &HistogramData::buckets)};
}

// The counters are held inline (LatencyHistogram about 32 KiB), so
// recording never allocates; make the long-lived ones on the heap or as
// members, not on small stacks. Queries while others record see a snapshot
// that may lag by the samples in flight. HistogramData merges exactly into a
// histogram of the layout that wrote it.
template <int SubBits>
class BasicHistogram {
 public:
  using Layout = layout::Buckets<SubBits>;

  BasicHistogram();
  explicit BasicHistogram(const HistogramData& data);
  BasicHistogram(const BasicHistogram&) = delete;
  BasicHistogram& operator=(const BasicHistogram&) = delete;

  // Safe from any number of threads at once. A negative duration counts as 0.
  void Record(std::int64_t ns);
  // Adds every count of `other`; `other` may still be recording.
  void Merge(const BasicHistogram& other);
  void Merge(const HistogramData& data);

  std::uint64_t Count() const;  // adds up the buckets: for queries, not for every sample
  std::int64_t Max() const;     // exact; 0 when empty
  double Mean() const;          // exact; 0 when empty
  // The nearest-rank percentile: of the N durations in ascending order, the
  // one at rank ceil(p/100 × N), at least 1 (p = 0 is the shortest, p = 100
  // is Max(); p is read as the decimal it was written as). The answer is
  // within half a bucket of that duration once it is clamped to
  // [1 µs, 1 hour], and never above Max(). 0 when empty.
  std::int64_t ValueAtPercentile(double p) const;

  HistogramData Data() const;

 private:
  // 1 µs falls in the first bucket, and the last bucket holds its own lower
  // bound and not the value below it.
  static_assert(Layout::LowerBound(0) <= layout::kLowestNs && Layout::Slot(Layout::LowerBound(1)) == 1);
  static_assert(Layout::Slot(Layout::LowerBound(Layout::kSlots - 1)) == Layout::kSlots - 1 &&
                Layout::Slot(Layout::LowerBound(Layout::kSlots - 1) - 1) == Layout::kSlots - 2);

  std::array<std::atomic<std::uint64_t>, Layout::kSlots> counts_{};
  std::atomic<std::int64_t> sum_{0};
  std::atomic<std::int64_t> max_{0};

  void AddCount(std::size_t slot, std::uint64_t n);
  void RaiseMax(std::int64_t ns);
};

extern template class BasicHistogram<layout::Latency::kSubBits>;
extern template class BasicHistogram<3>;

using LatencyHistogram = BasicHistogram<layout::Latency::kSubBits>;
using TimelineHistogram = BasicHistogram<3>;

}  // namespace stats
