#pragma once
// Completion of the detached runs, which the run waits for on its own thread.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace logic {

// Counts outstanding runs; Wait returns when the count is back to zero.
class WaitGroup {
 public:
  void Add(std::int64_t n) {
    std::lock_guard lock(mutex_);
    count_ += n;
    if (count_ <= 0) changed_.notify_all();
  }
  void Done() { Add(-1); }
  std::int64_t Count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return count_ <= 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::int64_t count_ = 0;
};

}  // namespace logic
