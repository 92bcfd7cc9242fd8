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
std::int64_t FloorMod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

}  // namespace

// The name and key never change once the entry is in the table.
struct RecordBook::Operation {
  Operation(std::string_view name, Key key) : name(name), key(key) {}

  const std::string name;
  const Key key;
  std::array<std::atomic<std::uint64_t>, kOutcomes> outcomes{};
  std::atomic<std::uint64_t> sent{0};
  std::atomic<std::uint64_t> received{0};
  LatencyHistogram latency;
};

// The second's requests are its histogram's count.
struct RecordBook::Second {
  std::atomic<std::uint64_t> failures{0};
  std::array<std::atomic<std::int64_t>, 2> mostActive{};  // by Activity
  TimelineHistogram latency;
};

struct RecordBook::Chunk {
  std::array<Second, kSecondsPerChunk> seconds;
};

RecordBook::RecordBook() { Start(); }

RecordBook::~RecordBook() = default;

void RecordBook::Start() { Start(Clock::now(), std::chrono::system_clock::now()); }

void RecordBook::Start(Clock::time_point steady, std::chrono::system_clock::time_point wall) {
  const std::int64_t startUnixNs = NsSinceEpoch(wall);
  startUnixNs_.store(startUnixNs, kRelaxed);
  firstSecondSteadyNs_.store(NsSinceEpoch(steady) - FloorMod(startUnixNs, kNsPerSecond), kRelaxed);
}

RecordBook::Key RecordBook::KeyOf(std::string_view name) {
  if (const Operation* op = Find(name)) return op->key;
  const std::lock_guard lock(adding_);
  if (keys_.load(kRelaxed) >= kMaxKeys) name = kOtherName;
  if (const Operation* op = Find(name)) return op->key;
  return Add(name);
}

void RecordBook::Record(Key key, Outcome outcome, std::int64_t ns, Clock::time_point end, Traffic traffic) {
  Operation& op = *operations_[key];
  op.outcomes[static_cast<std::size_t>(outcome)].fetch_add(1, kRelaxed);
  if (traffic.sent) op.sent.fetch_add(traffic.sent, kRelaxed);
  if (traffic.received) op.received.fetch_add(traffic.received, kRelaxed);
  op.latency.Record(ns);
  Second& second = SecondAt(end);
  if (outcome != Outcome::Success) second.failures.fetch_add(1, kRelaxed);
  second.latency.Record(ns);
  RaiseActive(second);
}

// Loads alone once the second has seen its most: no write on the hot path.
void RecordBook::RaiseActive(Second& second) const {
  for (std::size_t i = 0; i < active_.size(); ++i) {
    const std::int64_t now = active_[i].load(kRelaxed);
    std::int64_t seen = second.mostActive[i].load(kRelaxed);
    while (now > seen && !second.mostActive[i].compare_exchange_weak(seen, now, kRelaxed)) {
    }
  }
}

void RecordBook::Begin(Activity what, Clock::time_point at) {
  active_[static_cast<std::size_t>(what)].fetch_add(1, kRelaxed);
  RaiseActive(SecondAt(at));
}

void RecordBook::Finish(Activity what) { active_[static_cast<std::size_t>(what)].fetch_sub(1, kRelaxed); }

std::int64_t RecordBook::UnixMsAt(Clock::time_point at) const {
  const std::int64_t startUnixNs = startUnixNs_.load(kRelaxed);
  const std::int64_t startSteadyNs = firstSecondSteadyNs_.load(kRelaxed) + FloorMod(startUnixNs, kNsPerSecond);
  return FloorDiv(startUnixNs + (NsSinceEpoch(at) - startSteadyNs), kNsPerMs);
}

void RecordBook::RecordFailure(std::string_view text, Clock::time_point at) {
  const std::int64_t unixMs = UnixMsAt(at);
  const std::lock_guard lock(failuresLock_);
  auto found = std::find_if(failures_.begin(), failures_.end(), [text](const ErrorSummary& e) { return e.text == text; });
  if (found == failures_.end() && failures_.size() >= kMaxErrorTexts - 1) {
    found = std::find_if(failures_.begin(), failures_.end(),
                         [](const ErrorSummary& e) { return e.text == kOtherErrors; });
    if (found == failures_.end()) found = failures_.insert(failures_.end(), {std::string(kOtherErrors), 0, unixMs, 0});
  } else if (found == failures_.end()) {
    found = failures_.insert(failures_.end(), {std::string(text), 0, unixMs, 0});
  }
  ++found->count;
  found->firstUnixMs = std::min(found->firstUnixMs, unixMs);
  found->lastUnixMs = std::max(found->lastUnixMs, unixMs);
}

RunSummary RecordBook::Summarize(Clock::time_point now) const {
  const std::int64_t startUnixNs = startUnixNs_.load(kRelaxed);
  const std::int64_t startSteadyNs = firstSecondSteadyNs_.load(kRelaxed) + FloorMod(startUnixNs, kNsPerSecond);
  const std::int64_t elapsedNs = std::max<std::int64_t>(0, NsSinceEpoch(now) - startSteadyNs);
  RunSummary summary;
  summary.startUnixMs = FloorDiv(startUnixNs, kNsPerMs);
  summary.endUnixMs = FloorDiv(startUnixNs + elapsedNs, kNsPerMs);
  summary.durationSeconds = static_cast<double>(summary.endUnixMs - summary.startUnixMs) / 1000;

  const std::size_t keys = keys_.load(std::memory_order_acquire);
  for (std::size_t key = 0; key < keys; ++key) {
    const Operation& op = *operations_[key];
    OperationSummary& out = summary.operations.emplace_back();
    out.name = op.name;
    const auto count = [&op](Outcome o) { return op.outcomes[static_cast<std::size_t>(o)].load(kRelaxed); };
    out.outcomes = {count(Outcome::Success), count(Outcome::SendFailure), count(Outcome::HttpStatus),
                    count(Outcome::Undecodable), count(Outcome::Code)};
    out.histogram = op.latency.Data();
    out.bytesSent = op.sent.load(kRelaxed);
    out.bytesReceived = op.received.load(kRelaxed);
    FinishOperation(out, summary.durationSeconds);
  }
  std::sort(summary.operations.begin(), summary.operations.end(),
            [](const OperationSummary& a, const OperationSummary& b) { return a.name < b.name; });
  summary.total = TotalOf(summary.operations, summary.durationSeconds);
  {
    const std::lock_guard lock(failuresLock_);
    summary.errors = failures_;
  }
  BoundErrors(summary.errors);

  const std::int64_t firstUnixSecond = FloorDiv(startUnixNs, kNsPerSecond);
  for (std::size_t c = 0; c < kChunks; ++c) {
    const Chunk* chunk = chunks_[c].load(std::memory_order_acquire);
    if (!chunk) continue;
    for (std::size_t s = 0; s < kSecondsPerChunk; ++s) {
      const Second& second = chunk->seconds[s];
      const std::uint64_t requests = second.latency.Count();
      if (requests == 0) continue;
      SecondSummary& out = summary.timeline.emplace_back();
      out.unixSecond = firstUnixSecond + static_cast<std::int64_t>(c * kSecondsPerChunk + s);
      out.requests = requests;
      out.failures = second.failures.load(kRelaxed);
      out.latency = second.latency.Data();
      out.activeThreads = second.mostActive[static_cast<std::size_t>(Activity::Thread)].load(kRelaxed);
      out.activeRuns = second.mostActive[static_cast<std::size_t>(Activity::Run)].load(kRelaxed);
      FinishSecond(out);
    }
  }
  return summary;
}

// Linear probing from the name's hash; the table never fills (twice the keys).
const RecordBook::Operation* RecordBook::Find(std::string_view name) const {
  for (std::size_t i = std::hash<std::string_view>{}(name);; ++i) {
    const Operation* op = table_[i % kTableSize].load(std::memory_order_acquire);
    if (!op || op->name == name) return op;
  }
}

// Under adding_. The entry is whole before the table and the count show it.
RecordBook::Key RecordBook::Add(std::string_view name) {
  const auto key = static_cast<Key>(keys_.load(kRelaxed));
  operations_[key] = std::make_unique<Operation>(name, key);
  std::size_t i = std::hash<std::string_view>{}(name);
  while (table_[i % kTableSize].load(kRelaxed)) ++i;
  table_[i % kTableSize].store(operations_[key].get(), std::memory_order_release);
  keys_.store(key + 1, std::memory_order_release);
  return key;
}

// Slot 0 is the Unix second of the start; the slots are whole Unix seconds,
// so the seconds of processes started at other instants line up.
RecordBook::Second& RecordBook::SecondAt(Clock::time_point end) {
  const std::int64_t sinceFirstSecond = NsSinceEpoch(end) - firstSecondSteadyNs_.load(kRelaxed);
  const std::int64_t seconds = std::clamp<std::int64_t>(sinceFirstSecond / kNsPerSecond, 0, kTimelineSeconds - 1);
  const auto slot = static_cast<std::size_t>(seconds);
  std::atomic<Chunk*>& shared = chunks_[slot / kSecondsPerChunk];
  Chunk* chunk = shared.load(std::memory_order_acquire);
  if (!chunk) {
    auto made = std::make_unique<Chunk>();
    if (shared.compare_exchange_strong(chunk, made.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
      chunk = made.get();
      ownedChunks_[slot / kSecondsPerChunk] = std::move(made);
    }
  }
  return chunk->seconds[slot % kSecondsPerChunk];
}

}  // namespace stats
