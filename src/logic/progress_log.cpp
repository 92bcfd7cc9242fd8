#include "logic/progress_log.h"

#include <chrono>

#include "logic/text.h"

namespace logic {

ProgressLog::ProgressLog(std::int64_t total, std::function<void(const std::string&)> funcLog, Clock clock)
    : TotalCount_(total), funcLog_(std::move(funcLog)), clock_(std::move(clock)) {
  if (!clock_) {
    clock_ = [] {
      return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
  LastTime_ = StartTime_ = clock_();
}

void ProgressLog::notify(std::int64_t total, std::int64_t finish) {
  // The report is made under the lock so that none slips out after Close.
  std::lock_guard lock(mutex_);
  if (closed_) return;
  TotalCount_ += total;
  Count_ += finish;
  const std::int64_t now = clock_();
  // Without a finished run there is nothing to estimate from; wait for one.
  if (now < LastTime_ + timeInterval || Count_ == 0) return;
  LastTime_ = now;
  const std::int64_t elapsed = now - StartTime_;
  const std::int64_t estimate = elapsed * TotalCount_ / Count_;
  const std::string report = "当前进度[" + std::to_string(Count_) + "/" + std::to_string(TotalCount_) +
                             "]，已消耗时间" + GetTimeIntervalString(elapsed) + "，剩余时间" +
                             GetTimeIntervalString(estimate - elapsed);
  funcLog_(report);
}

void ProgressLog::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

std::int64_t ProgressLog::TotalCount() const {
  std::lock_guard lock(mutex_);
  return TotalCount_;
}

std::int64_t ProgressLog::Count() const {
  std::lock_guard lock(mutex_);
  return Count_;
}

}  // namespace logic
