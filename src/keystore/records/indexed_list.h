#pragma once
// An owning list with a lookup dictionary that always agrees with it: items
// enter and leave both together, and a key is never given to two items.
// Lookups are safe from any thread; changes to the list are made under the
// owner's lock.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace keystore {

template <class T, class K>
class IndexedList {
 public:
  // Appends the item under `key`; none (and the item dropped) when the key is taken.
  T* Add(const K& key, std::unique_ptr<T> item) {
    std::lock_guard guard(lock_);
    if (!item || index_.contains(key)) return nullptr;
    T* added = item.get();
    items_.push_back(std::move(item));
    index_.emplace(key, added);
    return added;
  }

  T* Find(const K& key) const {
    std::lock_guard guard(lock_);
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : found->second;
  }

  // The items in list order.
  std::vector<T*> Items() const {
    std::lock_guard guard(lock_);
    std::vector<T*> out;
    out.reserve(items_.size());
    for (const auto& item : items_) out.push_back(item.get());
    return out;
  }

  T* Last() const {
    std::lock_guard guard(lock_);
    return items_.empty() ? nullptr : items_.back().get();
  }

  std::size_t Size() const {
    std::lock_guard guard(lock_);
    return items_.size();
  }
  bool Empty() const { return Size() == 0; }

  void Clear() {
    std::lock_guard guard(lock_);
    index_.clear();
    items_.clear();
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::unique_ptr<T>> items_;
  std::map<K, T*> index_;
};

}  // namespace keystore
