#pragma once
// The book of a run's exchanges: for every key (an operation name the
// program chooses; the book gives it no meaning) the counts per outcome and
// a latency histogram, and for the whole run the requests, failures and
// latency of every second. Many threads record at once; recording takes no
// lock that all threads share, and allocates only the first time a key or a
// second of the run is seen.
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
  void Record(Key key, Outcome outcome, std::int64_t ns, Clock::time_point end = Clock::now(), Traffic traffic = {});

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
  // caller. `now` is the end of the span.
  RunSummary Summarize(Clock::time_point now = Clock::now()) const;

  // Off: exchanges are not timed at all (the baseline of the benchmark that
  // measures what recording costs). Runs always record.
  void SetRecording(bool on) { recording_.store(on, std::memory_order_relaxed); }
  bool Recording() const { return recording_.load(std::memory_order_relaxed); }

  static constexpr std::size_t kMaxKeys = 1024;
  static constexpr std::string_view kOtherName = "(other)";
  // The timeline's length; later exchanges count in its last second.
  static constexpr std::int64_t kTimelineSeconds = 48 * 3600;

 private:
  struct Operation;
  struct Second;
  struct Chunk;
  static constexpr std::size_t kSecondsPerChunk = 64;
  static constexpr std::size_t kChunks = (kTimelineSeconds + kSecondsPerChunk - 1) / kSecondsPerChunk;
  static constexpr std::size_t kTableSize = 2048;  // a power of two, twice the keys: short probes

  // Keys: the table finds a name's operation with loads alone; new names
  // enter under the mutex. operations_[key] owns them.
  std::mutex adding_;
  std::array<std::atomic<const Operation*>, kTableSize> table_{};
  std::array<std::unique_ptr<Operation>, kMaxKeys + 1> operations_;  // + kOtherName
  std::atomic<std::size_t> keys_{0};

  // The timeline: chunks of seconds made on first use, installed by CAS;
  // the winner hands its chunk to ownedChunks_.
  std::array<std::atomic<Chunk*>, kChunks> chunks_{};
  std::array<std::unique_ptr<Chunk>, kChunks> ownedChunks_;

  // The start on the run's clock, and the instant on the steady clock at
  // which its Unix second began, in ns since the clocks' epochs.
  std::atomic<std::int64_t> startUnixNs_{0};
  std::atomic<std::int64_t> firstSecondSteadyNs_{0};
  std::atomic<bool> recording_{true};

  std::array<std::atomic<std::int64_t>, 2> active_{};  // by Activity
  mutable std::mutex failuresLock_;
  std::vector<ErrorSummary> failures_;  // at most kMaxErrorTexts

  void RaiseActive(Second& second) const;
  std::int64_t UnixMsAt(Clock::time_point at) const;

  const Operation* Find(std::string_view name) const;
  Key Add(std::string_view name);
  Second& SecondAt(Clock::time_point end);
};

// Times one exchange with the monotonic clock from construction to End().
class Exchange {
 public:
  Exchange(RecordBook& book, std::string_view name)
      : book_(book.Recording() ? &book : nullptr), key_(book_ ? book.KeyOf(name) : 0) {
    if (book_) start_ = RecordBook::Clock::now();
  }
  void End(Outcome outcome, Traffic traffic = {}) {
    if (!book_) return;
    const auto end = RecordBook::Clock::now();
    book_->Record(key_, outcome, std::chrono::duration_cast<std::chrono::nanoseconds>(end - start_).count(), end,
                  traffic);
  }

 private:
  RecordBook* book_;
  RecordBook::Key key_;
  RecordBook::Clock::time_point start_;
};

}  // namespace stats
