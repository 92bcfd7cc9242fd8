/*
 * Keeps the process-wide network time offset in one atomic and runs the TimeService that updates
 * it. The constructor starts three threads that share stop_. retrySyncNtpTime makes parallel
 * startup runs and reports on syncTimeCh_, which AwaitStartup reads. loopSyncNtpTime asks the
 * servers in order, every kSyncPeriod or at once when chSystemTimeChange_ signals.
 * loopCheckSystemTime moves the offset by any step of the wall clock and sends that signal.
 */
#include "ntp/service.h"

#include <cstdlib>
#include <system_error>
#include <utility>

namespace ntp {
namespace {

// The one value the time service shares with the whole process.
std::atomic<std::int64_t> ntpOffSetTime{0};

constexpr std::int64_t kNsPerMs = 1'000'000;

}  // namespace

// Always reads the system clock and the process-wide atomic, whichever clock or offset a
// TimeService was given.
std::int64_t GetNtpTime() { return SystemClock().UnixNs() + ntpOffSetTime.load(); }

std::int64_t NtpOffset() { return ntpOffSetTime.load(); }

TimeService::TimeService(std::vector<Server> servers, Query query, const Clock& clock)
    : TimeService(std::move(servers), std::move(query), clock, ntpOffSetTime) {}

TimeService::TimeService(std::vector<Server> servers, Query query, const Clock& clock,
                         std::atomic<std::int64_t>& offset)
    : servers_(std::move(servers)),
      query_(std::move(query)),
      clock_(clock),
      ntpOffSetTime_(offset),
      started_(clock.Now()) {
  tasks_.reserve(3);
  try {
    tasks_.emplace_back([this] { retrySyncNtpTime(); });
    tasks_.emplace_back([this] { loopSyncNtpTime(); });
    tasks_.emplace_back([this] { loopCheckSystemTime(); });
  } catch (...) {
    // A throwing constructor runs no destructor, and a jthread's own stop request does not reach
    // tasks that wait on stop_. Without this, destroying tasks_ would join them forever.
    stop_.request_stop();  // the tasks that did start end before they are joined
    throw;
  }
}

TimeService::~TimeService() {
  stop_.request_stop();
  for (auto& task : tasks_) task.join();
}

bool TimeService::AwaitStartup() {
  syncTimeCh_.Receive(clock_, started_ + kQueryTimeout, stop_.get_token());
  // The received value is ignored. Synchronised tells whether any query stored an offset by now,
  // also when the wait ended at the deadline or at the stop.
  return Synchronised();
}

void TimeService::store(std::int64_t offsetNs) {
  ntpOffSetTime_.exchange(offsetNs);
  synchronised_.store(true);
}

bool TimeService::sleepUntil(Clock::TimePoint deadline) {
  std::unique_lock lock(sleepMutex_);
  // The predicate never holds, so the wait serves as a sleep that the deadline or the stop request
  // ends. The answer is false once stopped.
  clock_.WaitUntil(sleeping_, lock, deadline, stop_.get_token(), [] { return false; });
  return !stop_.stop_requested();
}

void TimeService::retrySyncNtpTime() {
  bool synced = false;
  for (int run = 0; run < kStartupRuns && !synced && !stop_.stop_requested(); ++run) {
    try {
      synced = asyncNtpTime();
    } catch (const std::system_error&) {
      // No threads for this run: it learned nothing.
    }
  }
  syncTimeCh_.TrySend(synced);
}

bool TimeService::asyncNtpTime() {
  std::stop_source run;
  const std::stop_callback cancelWithService(stop_.get_token(), [&run] { run.request_stop(); });
  Channel<std::int64_t> result;
  Channel<const Server*> work;
  std::atomic<bool> succeeded{false};

  // The first offset a worker finds is the run's; it ends the run.
  std::jthread collector([&] {
    if (const auto offset = result.Receive(run.get_token())) {
      store(*offset);
      succeeded.store(true);
      run.request_stop();
    }
  });
  std::vector<std::jthread> workers;
  try {
    workers.reserve(kWorkers);
    for (int i = 0; i < kWorkers; ++i) {
      workers.emplace_back([&] {
        // The token is empty, so only work.Close() releases a waiting worker.
        while (const auto server = work.Receive({})) {
          if (run.stop_requested()) continue;  // the run is over: the names left are drained
          const auto [offset, err] = query_(**server, clock_.Now() + kQueryTimeout, run.get_token());
          if (!err) {
            result.TrySend(offset);
            return;
          }
        }
      });
    }
  } catch (...) {
    // Released, so that the threads that did start end before they are joined.
    work.Close();
    run.request_stop();
    throw;
  }
  for (const Server& server : servers_) {
    if (run.stop_requested() || !work.Send(&server, run.get_token())) break;
  }
  work.Close();
  // Workers are joined before the run is stopped, so an offset a worker sent still reaches the
  // collector. The stop then releases a collector that got none.
  for (auto& worker : workers) worker.join();
  run.request_stop();
  collector.join();
  return succeeded.load();
}

void TimeService::loopSyncNtpTime() {
  const std::stop_token stop = stop_.get_token();
  Clock::TimePoint tick = clock_.Now() + kSyncPeriod;
  while (true) {
    if (chSystemTimeChange_.Receive(clock_, tick, stop)) {
      tick = clock_.Now() + kSyncPeriod;  // the clock stepped: a full period from now
    } else if (stop.stop_requested()) {
      return;
    } else {
      // Adding the period to the tick, not to Now(), keeps the schedule from moving by the time
      // each sync takes.
      tick += kSyncPeriod;
    }
    syncNtpTime();
  }
}

void TimeService::syncNtpTime() {
  const std::stop_token stop = stop_.get_token();
  for (const Server& server : servers_) {
    if (stop.stop_requested()) return;
    const auto [offset, err] = query_(server, clock_.Now() + kQueryTimeout, stop);
    if (!err) {
      store(offset);
      return;
    }
  }
}

void TimeService::loopCheckSystemTime() {
  constexpr std::int64_t periodMs = std::chrono::milliseconds(kWatchPeriod).count();
  std::int64_t lastCheckMs = clock_.UnixNs() / kNsPerMs;
  std::int64_t quietChecks = 0;
  for (Clock::TimePoint tick = clock_.Now() + kWatchPeriod; sleepUntil(tick); tick += kWatchPeriod) {
    const std::int64_t nowMs = clock_.UnixNs() / kNsPerMs;
    // The expected reading is the base plus one period per tick since. For example, base 1 000 000
    // with two quiet checks and period 30 000 expects 1 090 000. A reading of 1 085 000 gives
    // drift 5 000, a step back of 5 s. Small drifts add up until they reach kJumpMs.
    const std::int64_t drift = lastCheckMs + (quietChecks + 1) * periodMs - nowMs;
    if (std::abs(drift) < kJumpMs) {
      ++quietChecks;
      continue;
    }
    // The offset absorbs the step, so that network time goes on without one.
    std::int64_t offset = ntpOffSetTime_.load();
    // Compare-and-swap, because store() may write at the same time. The result is in whole
    // milliseconds: 2 500 700 ns with drift 5 000 becomes 5 002 000 000 ns.
    while (!ntpOffSetTime_.compare_exchange_weak(offset, (offset / kNsPerMs + drift) * kNsPerMs)) {
    }
    chSystemTimeChange_.TrySend({});
    lastCheckMs = nowMs;
    quietChecks = 0;
  }
}

support::ValueWithFailure<std::unique_ptr<TimeService>> StartFromEnvironment(Query query) {
  auto [servers, err] = ServersFromEnvironment();
  if (err) return {nullptr, std::move(err)};
  if (servers.empty()) return {};
  try {
    return {std::make_unique<TimeService>(std::move(servers), std::move(query)), {}};
  } catch (const std::system_error& e) {
    return {nullptr, support::Failure("the time service could not start: " + std::string(e.what()))};
  }
}

}  // namespace ntp
