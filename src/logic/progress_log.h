#pragma once
// Counts the runs handed to the worker pool and, at most every 30 seconds,
// reports how many have finished, the time taken and the time still to go.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace logic {

class ProgressLog {
 public:
  using Clock = std::function<std::int64_t()>;  // Unix seconds

  ProgressLog(std::int64_t total, std::function<void(const std::string&)> funcLog, Clock clock = {});

  void Add(std::int64_t count) { notify(count, 0); }
  void Done() { notify(0, 1); }
  // No report is made after this.
  void Close();

  std::int64_t TotalCount() const;
  std::int64_t Count() const;

 private:
  void notify(std::int64_t total, std::int64_t finish);

  static constexpr std::int64_t timeInterval = 30;
  // Every pool run counts here: the counts are atomic, and the lock is taken
  // only when a report may be due.
  std::atomic<std::int64_t> TotalCount_;
  std::atomic<std::int64_t> Count_ = 0;
  std::atomic<std::int64_t> nextReport_;
  std::atomic<bool> closed_ = false;
  std::mutex mutex_;  // makes one report at a time, and none after Close
  std::function<void(const std::string&)> funcLog_;
  Clock clock_;
  std::int64_t LastTime_;
  std::int64_t StartTime_;
};

}  // namespace logic
