#pragma once
// Hand-over and completion primitives of the run engine.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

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

// A queue without buffer: Put waits until a taker has the item, so puts can
// never run ahead of the takers. Close releases every waiter.
template <class T>
class Rendezvous {
 public:
  // False when the queue was closed before a taker took the item.
  bool Put(T item) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || !slot_; });
    if (closed_) return false;
    slot_ = std::move(item);
    const std::uint64_t ticket = ++putCount_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return closed_ || takeCount_ >= ticket; });
    return takeCount_ >= ticket;
  }

  // The next item, or none once the queue is closed.
  std::optional<T> Take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || slot_; });
    if (!slot_) return std::nullopt;
    std::optional<T> item = std::move(slot_);
    slot_.reset();
    ++takeCount_;
    changed_.notify_all();
    return item;
  }

  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<T> slot_;
  std::uint64_t putCount_ = 0;
  std::uint64_t takeCount_ = 0;
  bool closed_ = false;
};

}  // namespace logic
