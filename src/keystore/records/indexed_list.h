#pragma once
// An owning list with a lookup dictionary. Every item added stays in the
// list, in order; the lookup maps a key to the latest item added under it, so
// an earlier item whose key was taken again is reached only through the list
// (a wallet file may hold two key stores with one index, and both are kept).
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
  // Appends the item and records it under `key`, in place of an earlier item
  // with that key; none (and nothing changed) for no item.
  T* Add(const K& key, std::unique_ptr<T> item) {
    std::lock_guard guard(lock_);
    T* added = append(std::move(item));
    if (added != nullptr) index_.insert_or_assign(key, added);
    return added;
  }

  // Appends the item without recording it in the lookup.
  T* Append(std::unique_ptr<T> item) {
    std::lock_guard guard(lock_);
    return append(std::move(item));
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
  // The caller holds lock_.
  T* append(std::unique_ptr<T> item) {
    if (!item) return nullptr;
    items_.push_back(std::move(item));
    return items_.back().get();
  }

  mutable std::mutex lock_;
  std::vector<std::unique_ptr<T>> items_;
  std::map<K, T*> index_;
};

}  // namespace keystore
