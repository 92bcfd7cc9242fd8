#pragma once
// A queue of capacity one between the time service's tasks: a sender either
// never blocks (TrySend drops the value when the queue is full) or waits for
// room, and a receiver waits for a value, the queue's close, a stop request
// or a deadline on the service's clock.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "ntp/clock.h"

namespace ntp {

template <class T>
class Channel {
 public:
  // False, and the value dropped, when the queue is full or closed.
  bool TrySend(T value) {
    {
      const std::lock_guard lock(mutex_);
      if (value_ || closed_) return false;
      value_ = std::move(value);
    }
    changed_.notify_all();
    return true;
  }

  // Waits for room; false when the queue was closed or `stop` came first.
  bool Send(T value, std::stop_token stop) {
    {
      std::unique_lock lock(mutex_);
      if (!changed_.wait(lock, stop, [this] { return !value_ || closed_; }) || closed_) return false;
      value_ = std::move(value);
    }
    changed_.notify_all();
    return true;
  }

  // The value, or none once the queue is closed and empty, at `deadline` on
  // `clock`, or at `stop`. A value that is there wins over the rest.
  std::optional<T> Receive(const Clock& clock, Clock::TimePoint deadline, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    clock.WaitUntil(changed_, lock, deadline, std::move(stop), [this] { return value_ || closed_; });
    return take(lock);
  }
  // The same without a deadline.
  std::optional<T> Receive(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, std::move(stop), [this] { return value_ || closed_; });
    return take(lock);
  }

  // Senders give up; what was sent can still be received.
  void Close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::optional<T> take(std::unique_lock<std::mutex>& lock) {
    std::optional<T> taken;
    taken.swap(value_);
    lock.unlock();
    if (taken) changed_.notify_all();  // room for a waiting sender
    return taken;
  }

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::optional<T> value_;
  bool closed_ = false;
};

}  // namespace ntp
