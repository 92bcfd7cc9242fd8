/*
 * Gathers a run's figures while many threads record. An operation name gets a key once, through a
 * lock-free lookup with additions under a mutex. Record then adds the outcome, the bytes, the
 * durations and an entry in two timelines, the run's and the operation's. A timeline maps Unix
 * seconds to slots that widen with time since the start, made in chunks on first use. Begin and
 * Finish keep the active counts, and Summarize reads everything with relaxed loads into a
 * RunSummary.
 */
#include "stats/record_book.h"

#include <algorithm>
#include <functional>

namespace stats {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kNsPerMs = 1'000'000;

template <class TimePoint>
std::int64_t NsSinceEpoch(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Rounds towards minus infinity, so instants before 1970 still fall in
// their own second.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }
// With b positive the result lies in [0, b): FloorMod(-1, 1000) is 999, as FloorDiv(-1, 1000) is
// -1.
std::int64_t FloorMod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }
// Rounds up to a multiple of b: RoundUp(4600, 600) is 4800, and RoundUp(4800, 600) stays 4800.
std::int64_t RoundUp(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b) * b; }

// The stretches of a timeline: from how long after the first second, and
// how many seconds a slot holds. Each begins on a multiple of kAlign Unix
// seconds (which every width divides) and the last ends kTimelineSeconds
// after the first second, rounded the same way.
struct Tier {
  std::int64_t fromSeconds;
  std::int64_t width;
};
// One-second slots for the first hour, ten-second ones to hour 6, minutes to hour 48, and ten
// minutes after that.
constexpr std::array<Tier, 4> kTiers = {{{0, 1}, {3600, 10}, {6 * 3600, 60}, {48 * 3600, 600}}};
constexpr std::int64_t kAlign = 600;

constexpr std::int64_t TierUntil(std::size_t k) {
  return k + 1 < kTiers.size() ? kTiers[k + 1].fromSeconds : RecordBook::kTimelineSeconds;
}

// Where stretch k ends, in Unix seconds.
std::int64_t TierEnd(std::int64_t firstSecond, std::size_t k) { return RoundUp(firstSecond + TierUntil(k), kAlign); }

// The most slots a timeline can have: each stretch may gain up to kAlign
// seconds by its rounding.
constexpr std::size_t MaxSlots() {
  // For the first stretch this is (3600 - 0 + 600) / 1 + 1 = 4201 slots.
  std::int64_t slots = 0;
  for (std::size_t k = 0; k < kTiers.size(); ++k)
    slots += (TierUntil(k) - kTiers[k].fromSeconds + kAlign) / kTiers[k].width + 1;
  return static_cast<std::size_t>(slots);
}
constexpr std::size_t kMaxSlots = MaxSlots();
constexpr std::size_t kSlotsPerChunk = 64;
constexpr std::size_t kChunks = (kMaxSlots + kSlotsPerChunk - 1) / kSlotsPerChunk;

// A slot's requests are its histogram's count.
struct Slot {
  std::atomic<std::uint64_t> failures{0};
  std::array<std::atomic<std::int64_t>, 2> mostActive{};  // by Activity; the run's timeline only
  TimelineHistogram latency;

  void Add(Outcome outcome, std::int64_t ns) {
    if (outcome != Outcome::Success) failures.fetch_add(1, kRelaxed);
    latency.Record(ns);
  }
};

struct Chunk {
  std::array<Slot, kSlotsPerChunk> slots;
};

}  // namespace

// Chunks of slots made on first use, installed by CAS; the winner hands its
// chunk to owned_.
class RecordBook::Timeline {
 public:
  // When the chunk is missing, each racing thread makes one and tries to install it. A loser's
  // compare_exchange_strong leaves the winner's pointer in chunk, and the loser's own chunk is
  // freed with made. Only the winner writes owned_ at that index.
  Slot& At(std::size_t slot) {
    std::atomic<Chunk*>& shared = chunks_[slot / kSlotsPerChunk];
    Chunk* chunk = shared.load(std::memory_order_acquire);
    if (!chunk) {
      auto made = std::make_unique<Chunk>();
      if (shared.compare_exchange_strong(chunk, made.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
        chunk = made.get();
        owned_[slot / kSlotsPerChunk] = std::move(made);
      }
    }
    return chunk->slots[slot % kSlotsPerChunk];
  }

  // The slots that saw a request, ascending.
  std::vector<SecondSummary> Seconds(std::int64_t firstSecond) const {
    std::vector<SecondSummary> seconds;
    for (std::size_t c = 0; c < kChunks; ++c) {
      const Chunk* chunk = chunks_[c].load(std::memory_order_acquire);
      if (!chunk) continue;
      for (std::size_t s = 0; s < kSlotsPerChunk; ++s) {
        const Slot& slot = chunk->slots[s];
        const std::uint64_t requests = slot.latency.Count();
        if (requests == 0) continue;
        const SlotSpan span = SpanOf(firstSecond, c * kSlotsPerChunk + s);
        SecondSummary& out = seconds.emplace_back();
        out.unixSecond = span.unixSecond;
        out.seconds = span.seconds;
        out.requests = requests;
        out.failures = slot.failures.load(kRelaxed);
        out.latency = slot.latency.Data();
        out.activeThreads = slot.mostActive[static_cast<std::size_t>(Activity::Thread)].load(kRelaxed);
        out.activeRuns = slot.mostActive[static_cast<std::size_t>(Activity::Run)].load(kRelaxed);
        FinishSecond(out);
      }
    }
    return seconds;
  }

 private:
  std::array<std::atomic<Chunk*>, kChunks> chunks_{};
  std::array<std::unique_ptr<Chunk>, kChunks> owned_;
};

// The name and key never change once the entry is in the table.
struct RecordBook::Operation {
  Operation(std::string_view name, Key key) : name(name), key(key) {}

  const std::string name;
  const Key key;
  std::array<std::atomic<std::uint64_t>, kOutcomes> outcomes{};
  std::atomic<std::uint64_t> sent{0};
  std::atomic<std::uint64_t> received{0};
  LatencyHistogram latency;
  LatencyHistogram response;
  Timeline timeline;
};

namespace {

// Loads alone once the slot has seen its most: no write on the hot path.
void RaiseActive(Slot& slot, const std::array<std::atomic<std::int64_t>, 2>& active) {
  // For each activity, reads the count active now and raises the slot's peak to it; a failed
  // compare_exchange_weak reloads seen, and the loop ends once the peak is at least now.
  for (std::size_t i = 0; i < active.size(); ++i) {
    const std::int64_t now = active[i].load(kRelaxed);
    std::int64_t seen = slot.mostActive[i].load(kRelaxed);
    while (now > seen && !slot.mostActive[i].compare_exchange_weak(seen, now, kRelaxed)) {
    }
  }
}

}  // namespace

// Walks the stretches, adding the slots of each one passed. With firstSecond 1000, stretch 0 ends
// at RoundUp(4600, 600) = 4800, so second 4799 is slot 3799, and second 4815 is slot 3800 + 15 /
// 10 = 3801.
std::size_t RecordBook::SlotOf(std::int64_t firstSecond, std::int64_t unixSecond) {
  // Seconds before the first one count in slot 0.
  unixSecond = std::max(unixSecond, firstSecond);
  std::int64_t slots = 0;
  std::int64_t begin = firstSecond;
  for (std::size_t k = 0; k < kTiers.size(); ++k) {
    const std::int64_t end = TierEnd(firstSecond, k);
    if (unixSecond < end) return static_cast<std::size_t>(slots + (unixSecond - begin) / kTiers[k].width);
    slots += (end - begin) / kTiers[k].width;
    begin = end;
  }
  // A second past the last stretch counts in the last slot.
  return static_cast<std::size_t>(slots - 1);
}

// The inverse of SlotOf: slot 3801 with firstSecond 1000 gives {4810, 10}. The last stretch takes
// any index past its end.
RecordBook::SlotSpan RecordBook::SpanOf(std::int64_t firstSecond, std::size_t slot) {
  auto left = static_cast<std::int64_t>(slot);
  std::int64_t begin = firstSecond;
  for (std::size_t k = 0; k < kTiers.size(); ++k) {
    const std::int64_t end = TierEnd(firstSecond, k);
    const std::int64_t width = kTiers[k].width;
    if (left < (end - begin) / width || k + 1 == kTiers.size()) return {begin + left * width, width};
    left -= (end - begin) / width;
    begin = end;
  }
  return {begin, kTiers.back().width};  // not reached
}

RecordBook::RecordBook() : timeline_(std::make_unique<Timeline>()) { Start(); }

RecordBook::~RecordBook() = default;

void RecordBook::Start() { Start(Clock::now(), std::chrono::system_clock::now()); }

// Stores the steady instant at which the current Unix second began: wall 1000.250 s and steady
// 50.000 s give 49.750 s, so steady 50.750 s falls in Unix second 1001. Calling it again moves
// only the start and leaves the counts as they are.
void RecordBook::Start(Clock::time_point steady, std::chrono::system_clock::time_point wall) {
  const std::int64_t startUnixNs = NsSinceEpoch(wall);
  startUnixNs_.store(startUnixNs, kRelaxed);
  firstSecondSteadyNs_.store(NsSinceEpoch(steady) - FloorMod(startUnixNs, kNsPerSecond), kRelaxed);
}

// A name already known is found without the lock. Otherwise the lookup repeats under adding_, as
// another thread may have just added the name. Once kMaxKeys keys exist, every new name shares the
// key of kOtherName, which is added the first time it is needed.
RecordBook::Key RecordBook::KeyOf(std::string_view name) {
  if (const Operation* op = Find(name)) return op->key;
  const std::lock_guard lock(adding_);
  if (keys_.load(kRelaxed) >= kMaxKeys) name = kOtherName;
  if (const Operation* op = Find(name)) return op->key;
  return Add(name);
}

// key must come from KeyOf. A negative latenessNs leaves the response histogram out. The slot
// comes from the end instant, and the same slot index goes into both the run's timeline and the
// operation's.
void RecordBook::Record(Key key, Outcome outcome, std::int64_t ns, Clock::time_point end, Traffic traffic,
                        std::int64_t latenessNs) {
  Operation& op = *operations_[key];
  op.outcomes[static_cast<std::size_t>(outcome)].fetch_add(1, kRelaxed);
  if (traffic.sent) op.sent.fetch_add(traffic.sent, kRelaxed);
  if (traffic.received) op.received.fetch_add(traffic.received, kRelaxed);
  op.latency.Record(ns);
  if (latenessNs >= 0) op.response.Record(ns + latenessNs);
  const std::size_t at = SlotAt(end);
  Slot& slot = timeline_->At(at);
  slot.Add(outcome, ns);
  RaiseActive(slot, active_);
  op.timeline.At(at).Add(outcome, ns);
}

void RecordBook::RecordLatePass(std::int64_t latenessNs) {
  latePasses_.fetch_add(1, kRelaxed);
  std::int64_t seen = maxLatenessNs_.load(kRelaxed);
  while (latenessNs > seen && !maxLatenessNs_.compare_exchange_weak(seen, latenessNs, kRelaxed)) {
  }
}

// Raises the peak at the start as well, so a slot where work begins but nothing ends still shows
// it.
void RecordBook::Begin(Activity what, Clock::time_point at) {
  active_[static_cast<std::size_t>(what)].fetch_add(1, kRelaxed);
  RaiseActive(timeline_->At(SlotAt(at)), active_);
}

void RecordBook::Finish(Activity what) { active_[static_cast<std::size_t>(what)].fetch_sub(1, kRelaxed); }

// Adds the sub-second offset back to find the steady start, then shifts by the wall start: a start
// at 1000.250 s Unix and steady 50.000 s maps steady 51.500 s to 1001750 ms.
std::int64_t RecordBook::UnixMsAt(Clock::time_point at) const {
  const std::int64_t startUnixNs = startUnixNs_.load(kRelaxed);
  const std::int64_t startSteadyNs = firstSecondSteadyNs_.load(kRelaxed) + FloorMod(startUnixNs, kNsPerSecond);
  return FloorDiv(startUnixNs + (NsSinceEpoch(at) - startSteadyNs), kNsPerMs);
}

void RecordBook::RecordFailure(std::string_view text, Clock::time_point at) {
  const std::int64_t unixMs = UnixMsAt(at);
  const std::lock_guard lock(failuresLock_);
  auto found = std::find_if(failures_.begin(), failures_.end(), [text](const ErrorSummary& e) { return e.text == text; });
  // Once kMaxErrorTexts - 1 distinct texts are stored, a new text counts under kOtherErrors, which
  // takes the last place, so the list holds at most kMaxErrorTexts entries.
  if (found == failures_.end() && failures_.size() >= kMaxErrorTexts - 1) {
    found = std::find_if(failures_.begin(), failures_.end(),
                         [](const ErrorSummary& e) { return e.text == kOtherErrors; });
    if (found == failures_.end()) found = failures_.insert(failures_.end(), {std::string(kOtherErrors), 0, unixMs, 0});
  } else if (found == failures_.end()) {
    found = failures_.insert(failures_.end(), {std::string(text), 0, unixMs, 0});
  }
  ++found->count;
  // A stamp from another thread may arrive out of order, so first and last take the min and the
  // max.
  found->firstUnixMs = std::min(found->firstUnixMs, unixMs);
  found->lastUnixMs = std::max(found->lastUnixMs, unixMs);
}

// The steady start is rebuilt as in UnixMsAt. The duration comes from the rounded millisecond
// ends: a start at 1000250 ms and an end at 1007550 ms give 7.3 s.
RunSummary RecordBook::Summarize(Clock::time_point now, bool timelines) const {
  const std::int64_t startUnixNs = startUnixNs_.load(kRelaxed);
  const std::int64_t startSteadyNs = firstSecondSteadyNs_.load(kRelaxed) + FloorMod(startUnixNs, kNsPerSecond);
  const std::int64_t elapsedNs = std::max<std::int64_t>(0, NsSinceEpoch(now) - startSteadyNs);
  RunSummary summary;
  summary.startUnixMs = FloorDiv(startUnixNs, kNsPerMs);
  summary.endUnixMs = FloorDiv(startUnixNs + elapsedNs, kNsPerMs);
  summary.durationSeconds = static_cast<double>(summary.endUnixMs - summary.startUnixMs) / 1000;

  const std::int64_t firstUnixSecond = FloorDiv(startUnixNs, kNsPerSecond);
  // Acquire pairs with Add's release, so the operation of each key counted here is whole.
  const std::size_t keys = keys_.load(std::memory_order_acquire);
  for (std::size_t key = 0; key < keys; ++key) {
    const Operation& op = *operations_[key];
    OperationSummary& out = summary.operations.emplace_back();
    out.name = op.name;
    const auto count = [&op](Outcome o) { return op.outcomes[static_cast<std::size_t>(o)].load(kRelaxed); };
    out.outcomes = {count(Outcome::Success), count(Outcome::SendFailure), count(Outcome::HttpStatus),
                    count(Outcome::Undecodable), count(Outcome::Code)};
    out.histogram = op.latency.Data();
    out.responseHistogram = op.response.Data();
    if (timelines) out.timeline = op.timeline.Seconds(firstUnixSecond);
    out.bytesSent = op.sent.load(kRelaxed);
    out.bytesReceived = op.received.load(kRelaxed);
    FinishOperation(out, summary.durationSeconds);
  }
  // Sorted by name, so the order does not depend on which name got its key first.
  std::sort(summary.operations.begin(), summary.operations.end(),
            [](const OperationSummary& a, const OperationSummary& b) { return a.name < b.name; });
  summary.total = TotalOf(summary.operations, summary.durationSeconds);
  {
    const std::lock_guard lock(failuresLock_);
    summary.errors = failures_;
  }
  BoundErrors(summary.errors);

  if (timelines) summary.timeline = timeline_->Seconds(firstUnixSecond);
  summary.latePasses = latePasses_.load(kRelaxed);
  summary.maxLatenessMs = static_cast<double>(maxLatenessNs_.load(kRelaxed)) / kNsPerMs;
  return summary;
}

// Linear probing from the name's hash; the table never fills (twice the keys).
const RecordBook::Operation* RecordBook::Find(std::string_view name) const {
  // An empty entry ends the probe, meaning the name has no key yet.
  for (std::size_t i = std::hash<std::string_view>{}(name);; ++i) {
    const Operation* op = table_[i % kTableSize].load(std::memory_order_acquire);
    if (!op || op->name == name) return op;
  }
}

// Under adding_. The entry is whole before the table and the count show it.
RecordBook::Key RecordBook::Add(std::string_view name) {
  const auto key = static_cast<Key>(keys_.load(kRelaxed));
  // The entry is made and stored before the table and the count publish it with release.
  operations_[key] = std::make_unique<Operation>(name, key);
  std::size_t i = std::hash<std::string_view>{}(name);
  while (table_[i % kTableSize].load(kRelaxed)) ++i;
  table_[i % kTableSize].store(operations_[key].get(), std::memory_order_release);
  keys_.store(key + 1, std::memory_order_release);
  return key;
}

// Slot 0 is the Unix second of the start; the slots are whole Unix seconds,
// so the seconds of processes started at other instants line up.
std::size_t RecordBook::SlotAt(Clock::time_point end) const {
  // Takes the steady time since the first Unix second in whole seconds, clamped to 0 through
  // kTimelineSeconds + kAlign. SlotOf then sends anything past the last stretch to the last slot.
  const std::int64_t sinceFirstSecond = NsSinceEpoch(end) - firstSecondSteadyNs_.load(kRelaxed);
  const std::int64_t firstSecond = FloorDiv(startUnixNs_.load(kRelaxed), kNsPerSecond);
  const std::int64_t seconds = std::clamp<std::int64_t>(sinceFirstSecond / kNsPerSecond, 0, kTimelineSeconds + kAlign);
  return SlotOf(firstSecond, firstSecond + seconds);
}

}  // namespace stats
