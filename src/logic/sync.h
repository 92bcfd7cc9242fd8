#pragma once
// Hand-over and completion primitives of the run engine.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <semaphore>
#include <utility>
#include <vector>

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
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return count_ <= 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::int64_t count_ = 0;
};

// Counts down the runs of one parallel entry: all but the last finish with
// one atomic step, and only the last one wakes the waiter.
class Countdown {
 public:
  explicit Countdown(std::int64_t count) : left_(count), done_(count <= 0) {}

  void CountDown() {
    if (left_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Under the lock: the waiter cannot return, and destroy this, before
    // the notification is out.
    std::lock_guard lock(mutex_);
    done_ = true;
    finished_.notify_one();
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return done_; });
  }

 private:
  std::atomic<std::int64_t> left_;
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_;
};

// The worker pool's queue: Put hands over several runs of one item in one
// step, each run going to exactly one taker. An idle taker sleeps on its own
// semaphore and is woken only for a run handed straight to it, so a put of
// n runs wakes at most n takers and never all of them.
template <class T>
class WorkQueue {
 public:
  // One per taker, living as long as the queue: where it sleeps while idle.
  class Taker {
    friend class WorkQueue;
    std::binary_semaphore wake_{0};
    std::optional<T> item_;
  };

  // Queues `count` runs of `item`; false when the queue was closed.
  bool Put(const T& item, std::int64_t count) {
    std::vector<Taker*> woken;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      for (; count > 0 && !idle_.empty(); --count) {
        Taker* taker = idle_.back();
        idle_.pop_back();
        taker->item_ = item;
        woken.push_back(taker);
      }
      if (count > 0) runs_.push_back({item, count});
    }
    for (Taker* taker : woken) taker->wake_.release();
    return true;
  }

  // The next run, or none once the queue is closed and empty.
  std::optional<T> Take(Taker& taker) {
    {
      std::lock_guard lock(mutex_);
      if (!runs_.empty()) {
        Runs& front = runs_.front();
        std::optional<T> item = front.item;
        if (--front.count == 0) runs_.pop_front();
        return item;
      }
      if (closed_) return std::nullopt;
      taker.item_.reset();
      idle_.push_back(&taker);
    }
    taker.wake_.acquire();
    return std::move(taker.item_);
  }

  // Refuses further puts and releases every idle taker; runs already queued
  // are still taken, since their putters wait for them.
  void Close() {
    std::vector<Taker*> woken;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      woken.swap(idle_);
    }
    for (Taker* taker : woken) taker->wake_.release();
  }

 private:
  struct Runs {
    T item;
    std::int64_t count;
  };
  std::mutex mutex_;
  std::deque<Runs> runs_;
  std::vector<Taker*> idle_;  // the most recently idle last: its cache is warm
  bool closed_ = false;
};

}  // namespace logic
