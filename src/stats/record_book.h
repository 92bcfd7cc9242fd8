#pragma once
// The book of a run's exchanges: for every key (an operation name the
// program chooses; the book gives it no meaning) the counts per outcome, a
// latency histogram, a response-time histogram of its paced exchanges and
// its own timeline, and for the whole run the requests, failures and
// latency of every second and the paced passes that started late. Many
// threads record at once; recording takes no lock that all threads share,
// and allocates only the first time a key or a slot of a timeline is seen.
//
// Timelines stay bounded on long runs: a slot is one second for the first
// hour, 10 seconds up to the sixth hour, one minute up to the 48th and ten
// minutes up to the 30th day; later exchanges count in the last slot. Each
// coarser stretch begins on a multiple of ten minutes of Unix time, so that
// slots of one width line up across processes.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "stats/histogram.h"
#include "stats/summary.h"

namespace stats {

// The bodies one exchange sent and got back, in bytes.
struct Traffic {
  std::uint64_t sent = 0;
  std::uint64_t received = 0;
};

// What runs at once, counted over time: run threads, and the runs of
// entries on the worker pool or detached.
enum class Activity : std::uint8_t { Thread, Run };

class RecordBook {
 public:
  using Key = std::uint32_t;  // opaque; valid for the book that gave it
  using Clock = std::chrono::steady_clock;

  RecordBook();
  ~RecordBook();
  RecordBook(const RecordBook&) = delete;
  RecordBook& operator=(const RecordBook&) = delete;

  // Marks the run's start: seconds of the timeline count from here. The
  // book starts at its construction; a run calls this when its threads go,
  // before they record.
  void Start();
  // The same with the start's instant on both clocks given: `wall` is the
  // run's clock (the system clock, or that corrected by the network time
  // offset), the one of the summary's times and seconds.
  void Start(Clock::time_point steady, std::chrono::system_clock::time_point wall);

  // The key of `name`, made on first use. No lock once the name is known.
  // Beyond kMaxKeys names, further names share the key of kOtherName.
  Key KeyOf(std::string_view name);

  // One exchange that took `ns` and ended with `outcome`, seen at `end`.
  // Made in a paced pass that started `latenessNs` after it was due (0 when
  // on time), it also counts its response time, ns + latenessNs; kNotPaced
  // outside paced passes.
  void Record(Key key, Outcome outcome, std::int64_t ns, Clock::time_point end = Clock::now(), Traffic traffic = {},
              std::int64_t latenessNs = kNotPaced);

  // A paced pass that started `latenessNs` after it was due.
  void RecordLatePass(std::int64_t latenessNs);

  // One more or one fewer of `what` going; each second of the timeline
  // keeps the most that went at once in it.
  void Begin(Activity what, Clock::time_point at = Clock::now());
  void Finish(Activity what);

  // A failure line of a run thread, by its text: counted with its first and
  // last instant. Beyond kMaxErrorTexts − 1 texts, further ones count
  // together under kOtherErrors. Takes a lock: failures are rare.
  void RecordFailure(std::string_view text, Clock::time_point at = Clock::now());

  // A snapshot, also while others record: start and end (now) in Unix
  // milliseconds of the run's clock (see Start), every key seen (ascending by name)
  // with its percentiles over the time since Start(), the total, and the
  // timeline. Run name, status, settings, teams and clock are left for the
  // caller. `now` is the end of the span. Without `timelines` the run's
  // and the operations' timelines are left empty (what a scrape of the
  // live metrics needs is ready much sooner on a long run).
  RunSummary Summarize(Clock::time_point now = Clock::now(), bool timelines = true) const;

  // Off: exchanges are not timed at all (the baseline of the benchmark that
  // measures what recording costs). Runs always record.
  void SetRecording(bool on) { recording_.store(on, std::memory_order_relaxed); }
  bool Recording() const { return recording_.load(std::memory_order_relaxed); }

  static constexpr std::int64_t kNotPaced = -1;
  static constexpr std::size_t kMaxKeys = 1024;
  static constexpr std::string_view kOtherName = "(other)";
  // How long the timelines reach; later exchanges count in their last slot.
  static constexpr std::int64_t kTimelineSeconds = 30 * 86400;

  // A slot of the timelines for a run whose first Unix second is
  // `firstSecond`: where the Unix second `unixSecond` counts, and the Unix
  // second a slot begins with and how many seconds it holds.
  static std::size_t SlotOf(std::int64_t firstSecond, std::int64_t unixSecond);
  struct SlotSpan {
    std::int64_t unixSecond;
    std::int64_t seconds;
  };
  static SlotSpan SpanOf(std::int64_t firstSecond, std::size_t slot);

 private:
  struct Operation;
  class Timeline;
  static constexpr std::size_t kTableSize = 2048;  // a power of two, twice the keys: short probes

  // Keys: the table finds a name's operation with loads alone; new names
  // enter under the mutex. operations_[key] owns them.
  std::mutex adding_;
  std::array<std::atomic<const Operation*>, kTableSize> table_{};
  std::array<std::unique_ptr<Operation>, kMaxKeys + 1> operations_;  // + kOtherName
  std::atomic<std::size_t> keys_{0};

  std::unique_ptr<Timeline> timeline_;  // all operations together
  std::atomic<std::uint64_t> latePasses_{0};
  std::atomic<std::int64_t> maxLatenessNs_{0};

  // The start on the run's clock, and the instant on the steady clock at
  // which its Unix second began, in ns since the clocks' epochs.
  std::atomic<std::int64_t> startUnixNs_{0};
  std::atomic<std::int64_t> firstSecondSteadyNs_{0};
  std::atomic<bool> recording_{true};

  std::array<std::atomic<std::int64_t>, 2> active_{};  // by Activity
  mutable std::mutex failuresLock_;
  std::vector<ErrorSummary> failures_;  // at most kMaxErrorTexts

  std::int64_t UnixMsAt(Clock::time_point at) const;

  const Operation* Find(std::string_view name) const;
  Key Add(std::string_view name);
  std::size_t SlotAt(Clock::time_point end) const;
};

// Times one exchange with the monotonic clock from construction to End();
// `latenessNs` is that of the paced pass it is made in, if any.
class Exchange {
 public:
  Exchange(RecordBook& book, std::string_view name, std::int64_t latenessNs = RecordBook::kNotPaced)
      : book_(book.Recording() ? &book : nullptr), key_(book_ ? book.KeyOf(name) : 0), latenessNs_(latenessNs) {
    if (book_) start_ = RecordBook::Clock::now();
  }
  void End(Outcome outcome, Traffic traffic = {}) {
    if (!book_) return;
    const auto end = RecordBook::Clock::now();
    book_->Record(key_, outcome, std::chrono::duration_cast<std::chrono::nanoseconds>(end - start_).count(), end,
                  traffic, latenessNs_);
  }

 private:
  RecordBook* book_;
  RecordBook::Key key_;
  std::int64_t latenessNs_;
  RecordBook::Clock::time_point start_;
};

}  // namespace stats
