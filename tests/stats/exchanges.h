#pragma once
// Exchanges the record book tests record, at instants of a run's wall clock
// given in ns after a fixed Unix second, and a book whose clocks are pinned
// so that those instants land in known seconds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "stats/record_book.h"
#include "stats/samples.h"

namespace stats_test {

constexpr std::int64_t kBaseUnixSecond = 1'700'000'000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

struct BookExchange {
  std::string name;
  stats::Outcome outcome = stats::Outcome::Success;
  std::int64_t ns = 0;    // how long it took
  std::int64_t atNs = 0;  // when it ended, after kBaseUnixSecond
  std::int64_t latenessNs = stats::RecordBook::kNotPaced;  // of its paced pass
};

// A book whose run starts `startNs` after kBaseUnixSecond on the wall clock.
class PinnedBook {
 public:
  explicit PinnedBook(std::int64_t startNs) { book_->Start(Steady(startNs), Wall(startNs)); }

  void Record(const BookExchange& e) {
    book_->Record(book_->KeyOf(e.name), e.outcome, e.ns, Steady(e.atNs), {}, e.latenessNs);
  }
  void RecordAll(const std::vector<BookExchange>& exchanges) {
    for (const BookExchange& e : exchanges) Record(e);
  }
  stats::RunSummary Summarize(std::int64_t endNs) const { return book_->Summarize(Steady(endNs)); }
  stats::RecordBook& Book() { return *book_; }

  // The steady clock's instant of `atNs`: any fixed origin serves.
  static stats::RecordBook::Clock::time_point Steady(std::int64_t atNs) {
    return stats::RecordBook::Clock::time_point(std::chrono::hours(1000) + std::chrono::nanoseconds(atNs));
  }
  static std::chrono::system_clock::time_point Wall(std::int64_t atNs) {
    return std::chrono::system_clock::time_point(
        std::chrono::seconds(kBaseUnixSecond) +
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(atNs)));
  }

 private:
  std::unique_ptr<stats::RecordBook> book_ = std::make_unique<stats::RecordBook>();  // ~70 KiB
};

// `n` exchanges of a few operations, mostly successful, ending at random
// instants of [fromNs, toNs), the same on every run; those of "Ping" were
// made in paced passes up to 2 s late.
inline std::vector<BookExchange> RandomExchanges(std::size_t n, std::int64_t fromNs, std::int64_t toNs,
                                                 std::uint64_t seed = 11) {
  const std::vector<std::string> names = {"GetUser", "Ping", "SendMessage", "WriteUser"};
  const std::vector<std::int64_t> durations = RandomSamples(n, seed);
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<std::size_t> name(0, names.size() - 1);
  std::uniform_int_distribution<int> outcome(-20, static_cast<int>(stats::kOutcomes) - 1);  // about 5 in 6 succeed
  std::uniform_int_distribution<std::int64_t> at(fromNs, toNs - 1);
  std::uniform_int_distribution<std::int64_t> lateness(0, 2 * kNsPerSecond);
  std::vector<BookExchange> exchanges(n);
  for (std::size_t i = 0; i < n; ++i) {
    exchanges[i] = {names[name(random)], static_cast<stats::Outcome>(std::max(0, outcome(random))), durations[i],
                    at(random)};
    if (exchanges[i].name == "Ping") exchanges[i].latenessNs = lateness(random) / 4 * 4;  // some exactly on time
  }
  return exchanges;
}

}  // namespace stats_test
