#pragma once
// Durations the histogram tests record: spread over many orders of magnitude,
// and the values at the edges of its range and of its buckets.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace stats_test {

// `n` durations, log-uniform from 100 ns to 1000 s, the same on every run.
inline std::vector<std::int64_t> RandomSamples(std::size_t n, std::uint64_t seed = 7) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> exponent(2, 12);
  std::vector<std::int64_t> samples(n);
  for (auto& s : samples) s = static_cast<std::int64_t>(std::pow(10.0, exponent(random)));
  return samples;
}

// 0, 1 ns, 1 µs and its neighbours, every power of two up to 2^43 with its
// neighbours, 1 hour and beyond.
inline std::vector<std::int64_t> EdgeSamples() {
  std::vector<std::int64_t> samples{
      0, 1, 999, 1'000, 1'001, 3'599'999'999'999, 3'600'000'000'000, 3'600'000'000'001, 7'200'000'000'000};
  for (int k = 1; k <= 43; ++k) {
    const std::int64_t power = std::int64_t{1} << k;
    samples.insert(samples.end(), {power - 1, power, power + 1});
  }
  return samples;
}

}  // namespace stats_test
