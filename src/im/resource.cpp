#include "im/resource.h"

#include "logic/helpers.h"
#include "support/file.h"

namespace im {
namespace {

template <class T>
std::shared_ptr<const T> slotOf(const std::vector<std::shared_ptr<const T>>& list, std::size_t slot) {
  return slot < list.size() ? list[slot] : nullptr;
}

template <class T>
void setSlot(std::vector<std::shared_ptr<const T>>& list, std::size_t slot, std::shared_ptr<const T> value) {
  if (slot < list.size()) list[slot] = std::move(value);
}

}  // namespace

support::Failure ResourceStore::Load(const std::string& path) {
  std::string text;
  if (support::ReadWholeFile(path, text)) return {};
  Resource_st loaded;
  if (auto err = json::decode(text, loaded)) return err;
  std::lock_guard lock(mutex_);
  store_ = std::move(loaded);
  return {};
}

void ResourceStore::Ready(std::size_t groups, std::size_t users) {
  std::lock_guard lock(mutex_);
  store_.Groups = logic::ArrayExtend(std::move(store_.Groups), groups);
  store_.Users = logic::ArrayExtend(std::move(store_.Users), users);
}

support::Failure ResourceStore::Save(const std::string& path) const {
  return support::ReplaceFile(path, json::encode(Snapshot()));
}

UserPtr ResourceStore::User(std::size_t slot) const {
  std::lock_guard lock(mutex_);
  return slotOf(store_.Users, slot);
}

void ResourceStore::SetUser(std::size_t slot, UserPtr user) {
  std::lock_guard lock(mutex_);
  setSlot(store_.Users, slot, std::move(user));
}

GroupPtr ResourceStore::Group(std::size_t slot) const {
  std::lock_guard lock(mutex_);
  return slotOf(store_.Groups, slot);
}

void ResourceStore::SetGroup(std::size_t slot, GroupPtr group) {
  std::lock_guard lock(mutex_);
  setSlot(store_.Groups, slot, std::move(group));
}

Resource_st ResourceStore::Snapshot() const {
  std::lock_guard lock(mutex_);
  return store_;
}

}  // namespace im
