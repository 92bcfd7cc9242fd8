#include "stats/histogram.h"

#include <algorithm>
#include <cmath>

namespace stats {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}  // namespace

template <int SubBits>
BasicHistogram<SubBits>::BasicHistogram() = default;

template <int SubBits>
BasicHistogram<SubBits>::BasicHistogram(const HistogramData& data) {
  Merge(data);
}

template <int SubBits>
void BasicHistogram<SubBits>::Record(std::int64_t ns) {
  if (ns < 0) ns = 0;
  counts_[Layout::Slot(ns)].fetch_add(1, kRelaxed);
  sum_.fetch_add(ns, kRelaxed);
  RaiseMax(ns);
}

template <int SubBits>
void BasicHistogram<SubBits>::Merge(const BasicHistogram& other) {
  for (std::size_t slot = 0; slot < Layout::kSlots; ++slot) AddCount(slot, other.counts_[slot].load(kRelaxed));
  sum_.fetch_add(other.sum_.load(kRelaxed), kRelaxed);
  RaiseMax(other.max_.load(kRelaxed));
}

template <int SubBits>
void BasicHistogram<SubBits>::Merge(const HistogramData& data) {
  for (const BucketCount& bucket : data.buckets) AddCount(Layout::Slot(bucket.fromNs), bucket.count);
  sum_.fetch_add(data.sumNs, kRelaxed);
  RaiseMax(data.maxNs);
}

// The sum of the buckets: one shared counter less to write on every Record.
template <int SubBits>
std::uint64_t BasicHistogram<SubBits>::Count() const {
  std::uint64_t n = 0;
  for (const auto& count : counts_) n += count.load(kRelaxed);
  return n;
}

template <int SubBits>
std::int64_t BasicHistogram<SubBits>::Max() const {
  return max_.load(kRelaxed);
}

template <int SubBits>
double BasicHistogram<SubBits>::Mean() const {
  const std::uint64_t n = Count();
  return n == 0 ? 0 : static_cast<double>(sum_.load(kRelaxed)) / static_cast<double>(n);
}

template <int SubBits>
std::int64_t BasicHistogram<SubBits>::ValueAtPercentile(double p) const {
  const std::uint64_t n = Count();
  if (n == 0) return 0;
  const std::int64_t max = Max();
  if (p >= 100) return max;  // exact, where a midpoint would not be
  // p is meant as written in decimal: binary 16.1 is a hair above it, and
  // 16.1 % of 1000 must be rank 161, not 162. A relative 1e-12 trims that
  // hair and moves no real rank below 10^12 samples.
  const double wanted = std::ceil(p * static_cast<double>(n) / 100 * (1 - 1e-12));
  const std::uint64_t rank = wanted >= 1 ? static_cast<std::uint64_t>(wanted) : 1;  // NaN too
  std::uint64_t seen = 0;
  for (std::size_t slot = 0; slot < Layout::kSlots; ++slot) {
    seen += counts_[slot].load(kRelaxed);
    if (seen >= rank) return std::min(Layout::Midpoint(slot), max);
  }
  return max;  // not reached: the counts only grow after Count() read them
}

template <int SubBits>
HistogramData BasicHistogram<SubBits>::Data() const {
  HistogramData data{sum_.load(kRelaxed), Max(), {}};
  for (std::size_t slot = 0; slot < Layout::kSlots; ++slot) {
    if (const std::uint64_t n = counts_[slot].load(kRelaxed)) data.buckets.push_back({Layout::LowerBound(slot), n});
  }
  return data;
}

template <int SubBits>
void BasicHistogram<SubBits>::AddCount(std::size_t slot, std::uint64_t n) {
  if (n == 0) return;
  counts_[slot].fetch_add(n, kRelaxed);
}

// Once the largest durations are in, this is a load and no write, so threads
// do not fight over the cache line.
template <int SubBits>
void BasicHistogram<SubBits>::RaiseMax(std::int64_t ns) {
  std::int64_t seen = max_.load(kRelaxed);
  while (ns > seen && !max_.compare_exchange_weak(seen, ns, kRelaxed)) {
  }
}

template class BasicHistogram<layout::Latency::kSubBits>;
template class BasicHistogram<3>;

}  // namespace stats
