// Cost of LatencyHistogram::Record: ns per call on one thread, and per call
// with two threads recording into one histogram (the shared count, sum and
// bucket lines then travel between cores); and the same for one exchange
// timed by stats::Exchange into a RecordBook (two clock reads, the key, the
// operation's histogram and the second's), and of RecordBook::Record alone.
// Prints; never fails.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "stats/histogram.h"
#include "stats/record_book.h"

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

// The cost of one call on each of `threads` threads each running `work`
// (kCalls calls): in wall time, and in CPU time, which a busy machine
// inflates less.
struct Cost {
  double wallNs;
  double cpuNs;
};
template <class Work>
Cost CostPerCall(int threads, Work work) {
  std::vector<std::thread> running;
  const auto start = Clock::now();
  const std::clock_t cpuStart = std::clock();
  for (int t = 0; t < threads; ++t) running.emplace_back(work);
  for (auto& thread : running) thread.join();
  const double cpuNs = static_cast<double>(std::clock() - cpuStart) * 1e9 / CLOCKS_PER_SEC;
  const double wallNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  return {wallNs / kCalls, cpuNs / kCalls / threads};
}

// Record calls on each of `threads` threads recording into one histogram.
Cost RecordCost(int threads, const std::vector<std::int64_t>& durations) {
  stats::LatencyHistogram h;
  const Cost cost = CostPerCall(threads, [&] { RecordMany(h, durations); });
  if (h.Count() != kCalls * threads) std::printf("histogram bench: counts LOST\n");
  return cost;
}

// Exchanges of one operation timed on each of `threads` threads into one
// book; `timed` false: Record alone, with the key and end time given.
Cost ExchangeCost(int threads, bool timed, const std::vector<std::int64_t>& durations) {
  const auto book = std::make_unique<stats::RecordBook>();
  const Cost cost = CostPerCall(threads, [&] {
    if (timed) {
      for (std::size_t i = 0; i < kCalls; ++i) stats::Exchange(*book, "SendMessage").End(stats::Outcome::Success);
      return;
    }
    const auto key = book->KeyOf("SendMessage");
    const auto end = stats::RecordBook::Clock::now();
    const std::size_t mask = durations.size() - 1;
    for (std::size_t i = 0; i < kCalls; ++i) book->Record(key, stats::Outcome::Success, durations[i & mask], end);
  });
  if (book->Summarize().total.count != kCalls * threads) std::printf("record book bench: counts LOST\n");
  return cost;
}

void Print(const char* what, Cost cost) {
  std::printf("%-70s %6.1f ns per call on each thread (%.1f ns of CPU)\n", what, cost.wallNs, cost.cpuNs);
}

}  // namespace

int main() {
  const auto durations = Durations();
  (void)RecordCost(1, durations);  // warms caches and clocks
  std::printf("Goals: LatencyHistogram::Record well under 100 ns, RecordBook::Record via Exchange under 100 ns\n");
  Print("LatencyHistogram::Record, 1 thread:", RecordCost(1, durations));
  Print("LatencyHistogram::Record, 2 threads into one histogram:", RecordCost(2, durations));
  Print("RecordBook::Record via Exchange, 1 thread:", ExchangeCost(1, true, durations));
  Print("RecordBook::Record via Exchange, 2 threads into one operation:", ExchangeCost(2, true, durations));
  Print("RecordBook::Record alone (key and end given), 1 thread:", ExchangeCost(1, false, durations));
  Print("RecordBook::Record alone (key and end given), 2 threads:", ExchangeCost(2, false, durations));
  return 0;
}
