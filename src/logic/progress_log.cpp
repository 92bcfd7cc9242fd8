/*
 * Counts the runs planned and finished in atomics and, when a report is due, logs progress with an
 * estimate of the time left. Add raises the total and Done counts one finished run. Both go
 * through notify, which reads the clock without the lock and takes the mutex only once the next
 * report time has passed. Close takes the same mutex, so no report is made after it returns.
 */
#include "logic/progress_log.h"

#include <chrono>

#include "logic/helpers.h"

namespace logic {

ProgressLog::ProgressLog(std::int64_t total, std::function<void(const std::string&)> funcLog, Clock clock)
    : TotalCount_(total), nextReport_(0), funcLog_(std::move(funcLog)), clock_(std::move(clock)) {
  if (!clock_) {
    clock_ = [] {
      return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
  LastTime_ = StartTime_ = clock_();
  nextReport_ = LastTime_ + timeInterval;
}

void ProgressLog::notify(std::int64_t total, std::int64_t finish) {
  if (closed_.load()) return;
  if (total != 0) TotalCount_.fetch_add(total);
  if (finish != 0) Count_.fetch_add(finish);
  const std::int64_t now = clock_();
  // A cheap check without the lock; it is made again under the lock, since another thread may have
  // reported in the meantime.
  if (now < nextReport_.load(std::memory_order_relaxed)) return;
  // The report is made under the lock so that none slips out after Close.
  std::lock_guard lock(mutex_);
  const std::int64_t count = Count_.load();
  // Without a finished run there is nothing to estimate from; wait for one.
  if (closed_.load() || now < LastTime_ + timeInterval || count == 0) return;
  LastTime_ = now;
  nextReport_.store(now + timeInterval, std::memory_order_relaxed);
  const std::int64_t totalCount = TotalCount_.load();
  const std::int64_t elapsed = now - StartTime_;
  // The whole run's time is scaled from the share done: 60 s elapsed with 25 of 100 finished gives
  // 60*100/25 = 240 s, so 180 s remain.
  const std::int64_t estimate = elapsed * totalCount / count;
  const std::string report = "当前进度[" + std::to_string(count) + "/" + std::to_string(totalCount) +
                             "]，已消耗时间" + GetTimeIntervalString(elapsed) + "，剩余时间" +
                             GetTimeIntervalString(estimate - elapsed);
  funcLog_(report);
}

void ProgressLog::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

std::int64_t ProgressLog::TotalCount() const { return TotalCount_.load(); }

std::int64_t ProgressLog::Count() const { return Count_.load(); }

}  // namespace logic
