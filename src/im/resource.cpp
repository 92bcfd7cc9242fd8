#include "im/resource.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "logic/text.h"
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
  namespace fs = std::filesystem;
  const std::string text = json::encode(Snapshot());
  const fs::path target(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkstemp creates the file with permissions 0600: the store holds keys.
  // Messages name the store, not the private temporary file.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return support::ErrnoFailure("create " + path);
  auto err = support::WriteAllSynced(fd, text, path);
  if (::close(fd) != 0 && !err) err = support::ErrnoFailure("close " + path);
  if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = support::ErrnoFailure("rename " + path);
  if (err) ::unlink(temp.c_str());
  return err;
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
