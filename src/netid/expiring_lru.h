#pragma once
// A least-recently-used cache whose entries also expire a fixed time after
// they were put in, safe for concurrent use. The clock is a parameter so that
// expiry can be tried without waiting.
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace netid {

template <class Key, class Value, class Hash = std::hash<Key>>
class ExpiringLruCache {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  // Holds at most `capacity` entries, each for `lifetime` after it was put.
  ExpiringLruCache(std::size_t capacity, Clock::duration lifetime, Now now = Clock::now)
      : capacity_(capacity), lifetime_(lifetime), now_(std::move(now)) {}

  // The value under the key, which becomes the most recently used; none when
  // absent or expired (an expired entry leaves the cache).
  std::optional<Value> Get(const Key& key) {
    const auto now = now_();
    std::lock_guard guard(mutex_);
    const auto found = index_.find(&key);
    if (found == index_.end()) return std::nullopt;
    const auto entry = found->second;
    if (now >= entry->expires) {
      index_.erase(found);
      order_.erase(entry);
      return std::nullopt;
    }
    order_.splice(order_.begin(), order_, entry);
    return entry->value;
  }

  // Puts the value under the key with a new lifetime; a full cache first lets
  // its least recently used entry go.
  void Put(Key key, Value value) {
    const auto expires = now_() + lifetime_;
    std::lock_guard guard(mutex_);
    if (const auto found = index_.find(&key); found != index_.end()) {
      found->second->value = std::move(value);
      found->second->expires = expires;
      order_.splice(order_.begin(), order_, found->second);
      return;
    }
    if (capacity_ == 0) return;
    if (order_.size() == capacity_) {
      index_.erase(&order_.back().key);
      order_.pop_back();
    }
    order_.push_front({std::move(key), std::move(value), expires});
    index_.emplace(&order_.front().key, order_.begin());
  }

  std::size_t Size() const {
    std::lock_guard guard(mutex_);
    return order_.size();
  }

 private:
  struct Entry {
    Key key;
    Value value;
    Clock::time_point expires;
  };
  using Order = std::list<Entry>;

  // The index refers to the keys held in the list rather than copying them.
  struct KeyHash {
    std::size_t operator()(const Key* key) const { return Hash{}(*key); }
  };
  struct KeyEqual {
    bool operator()(const Key* a, const Key* b) const { return *a == *b; }
  };

  const std::size_t capacity_;
  const Clock::duration lifetime_;
  const Now now_;
  mutable std::mutex mutex_;
  Order order_;  // most recently used first
  std::unordered_map<const Key*, typename Order::iterator, KeyHash, KeyEqual> index_;
};

}  // namespace netid
