#pragma once
// A clock for code that takes an ntp::Clock: it stands still until the test
// moves it, and every wait on it is known.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "ntp/clock.h"

namespace testsupport {

// Both clocks stand still until Advance moves them; the local (wall) clock
// can be made to step. Every wait on it is known, so a test can tell when
// the tasks that wait on it have gone back to waiting.
class FakeClock final : public ntp::Clock {
 public:
  std::int64_t UnixNs() const override {
    const std::lock_guard lock(mutex_);
    return unixNs_;
  }
  TimePoint Now() const override {
    const std::lock_guard lock(mutex_);
    return steady_;
  }
  bool WaitUntil(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock, TimePoint deadline,
                 std::stop_token stop, const std::function<bool()>& ready) const override {
    while (true) {
      if (ready()) return true;
      if (stop.stop_requested() || Now() >= deadline) return false;
      Waiter self{&cv, lock.mutex()};
      enlist(self);
      cv.wait(lock, stop, [&] { return ready() || self.woken.load(); });
      dismiss(self);
    }
  }

  // Moves both clocks on by `by` and the local clock by `step` more, and
  // wakes every waiter to look at the time.
  void Advance(std::chrono::nanoseconds by, std::chrono::nanoseconds step = {}) {
    std::vector<std::pair<std::condition_variable_any*, std::mutex*>> woken;
    {
      const std::lock_guard lock(mutex_);
      steady_ += by;
      unixNs_ += (by + step).count();
      for (Waiter* w : waiters_) {
        w->woken.store(true);
        woken.emplace_back(w->cv, w->mutex);
      }
    }
    // Under each waiter's own mutex, so that no wake-up is lost. The waiter
    // may be gone by now, its condition variable and mutex are not: they
    // belong to the service.
    for (const auto& [cv, mutex] : woken) {
      const std::lock_guard lock(*mutex);
      cv->notify_all();
    }
  }

  // Returns once `n` waits that began after the last Advance are going on:
  // the tasks that Advance woke have done their work and wait again.
  void AwaitWaiters(std::size_t n) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      return static_cast<std::size_t>(std::count_if(waiters_.begin(), waiters_.end(),
                                                    [](const Waiter* w) { return !w->woken.load(); })) == n;
    });
  }

 private:
  struct Waiter {
    std::condition_variable_any* cv;
    std::mutex* mutex;
    std::atomic<bool> woken{false};
  };
  void enlist(Waiter& w) const {
    const std::lock_guard lock(mutex_);
    waiters_.push_back(&w);
    changed_.notify_all();
  }
  void dismiss(Waiter& w) const {
    const std::lock_guard lock(mutex_);
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &w));
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::vector<Waiter*> waiters_;
  TimePoint steady_ = TimePoint{} + std::chrono::hours(1000);
  std::int64_t unixNs_ = 1'700'000'000'000'000'000;
};

}  // namespace testsupport
