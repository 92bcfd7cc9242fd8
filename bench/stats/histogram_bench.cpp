// Cost of LatencyHistogram::Record: ns per call on one thread, and per call
// with two threads recording into one histogram (the shared count, sum and
// bucket lines then travel between cores). Prints; never fails.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "stats/histogram.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kCalls = 20'000'000;

// Durations drawn ahead of time, so the loop times Record alone:
// log-uniform from 10 µs to 1 s, like request latencies.
std::vector<std::int64_t> Durations() {
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> exponent(4, 9);
  std::vector<std::int64_t> durations(1 << 16);
  for (auto& d : durations) d = static_cast<std::int64_t>(std::pow(10.0, exponent(random)));
  return durations;
}

void RecordMany(stats::LatencyHistogram& h, const std::vector<std::int64_t>& durations) {
  const std::size_t mask = durations.size() - 1;
  for (std::size_t i = 0; i < kCalls; ++i) h.Record(durations[i & mask]);
}

// Ns per Record call on each of `threads` threads recording into one histogram.
double NsPerRecord(int threads, const std::vector<std::int64_t>& durations) {
  stats::LatencyHistogram h;
  std::vector<std::thread> running;
  const auto start = Clock::now();
  for (int t = 0; t < threads; ++t) running.emplace_back([&] { RecordMany(h, durations); });
  for (auto& thread : running) thread.join();
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  if (h.Count() != kCalls * threads) std::printf("histogram bench: counts LOST\n");
  return ns / kCalls;
}

}  // namespace

int main() {
  const auto durations = Durations();
  (void)NsPerRecord(1, durations);  // warms caches and clocks
  std::printf("LatencyHistogram::Record, 1 thread: %.1f ns per call (goal well under 100 ns)\n",
              NsPerRecord(1, durations));
  std::printf("LatencyHistogram::Record, 2 threads into one histogram: %.1f ns per call on each thread\n",
              NsPerRecord(2, durations));
  return 0;
}
