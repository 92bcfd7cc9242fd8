/*
 * Keeps the resource store in memory behind one mutex and moves it to and from its JSON file. Load
 * reads the file, refuses a document whose top-level keys are not the store's own, decodes it and
 * swaps it in whole. Ready grows the user and group lists, slot reads and writes go through
 * bounds-checked helpers, and Save writes a snapshot taken under the lock. Parsing and decoding
 * happen before the lock is taken, so a failed load leaves the store unchanged.
 */
#include "im/resource.h"

#include <algorithm>
#include <filesystem>

#include "logic/helpers.h"
#include "support/file.h"

namespace im {
namespace {

template <class T>
std::shared_ptr<const T> slotOf(const std::vector<std::shared_ptr<const T>>& list, std::size_t slot) {
  // A slot past the end reads as null, the same as an empty slot.
  return slot < list.size() ? list[slot] : nullptr;
}

template <class T>
void setSlot(std::vector<std::shared_ptr<const T>>& list, std::size_t slot, std::shared_ptr<const T> value) {
  // A write past the end is dropped, so Ready must grow the list first for a write to stick.
  if (slot < list.size()) list[slot] = std::move(value);
}

// A store's top level is an object of its own keys: any other JSON document
// (a scenario given as the store, say) is refused before it could be saved over.
support::Failure notAStore(std::string_view text) {
  json::Document doc;
  try {
    doc = json::parseDocument(text);
  } catch (const std::exception&) {
    return {};  // the decoder tells what is wrong with it
  }
  std::vector<std::string> keys;
  const Resource_st zero{};
  // The accepted keys come from the record's field table, so a new field is accepted without
  // changing this check.
  json::forEachField(zero, [&](std::string_view key, const auto&, bool) { keys.emplace_back(key); });
  const auto ours = [&](std::string_view key) {
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return json::equalFoldAscii(k, key); });
  };
  if (!doc.is_object()) return support::Failure("not a resource store: its top level is not an object");
  bool hasList = false;
  for (const auto& [key, value] : doc.items()) {
    // One foreign key refuses the whole document.
    if (!ours(key)) return support::Failure("not a resource store: it has the key \"" + key + "\"");
    hasList = hasList || json::equalFoldAscii(key, "Users") || json::equalFoldAscii(key, "Groups");
  }
  // An empty object, or one holding only "Server", is refused as well.
  if (!hasList) return support::Failure("not a resource store: it has neither \"Users\" nor \"Groups\"");
  return {};
}

}  // namespace

support::Failure ResourceStore::Load(const std::string& path) {
  std::error_code missing;
  // A missing file, or one whose existence cannot be checked, counts as an empty store and leaves
  // the current contents.
  if (!std::filesystem::exists(path, missing)) return {};
  std::string text;
  if (auto err = support::ReadWholeFile(path, text)) return err;
  // An empty file is treated like a missing one.
  if (text.empty()) return {};
  if (auto err = notAStore(text)) return support::Failure(path + ": " + *err);
  Resource_st loaded;
  if (auto err = json::decode(text, loaded)) return support::Failure(path + ": " + *err);
  // The lock is taken only for the swap, after all the parsing.
  std::lock_guard lock(mutex_);
  store_ = std::move(loaded);
  return {};
}

void ResourceStore::Ready(std::size_t groups, std::size_t users) {
  std::lock_guard lock(mutex_);
  // Both lists grow under one lock.
  store_.Groups = logic::ArrayExtend(std::move(store_.Groups), groups);
  store_.Users = logic::ArrayExtend(std::move(store_.Users), users);
}

support::Failure ResourceStore::Save(const std::string& path) const {
  // Snapshot copies under the lock and the file is written after the lock is released, so slot
  // readers and writers do not wait on the disk.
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

std::string ResourceStore::Server() const {
  std::lock_guard lock(mutex_);
  return store_.Server;
}

void ResourceStore::SetServer(std::string server) {
  std::lock_guard lock(mutex_);
  store_.Server = std::move(server);
}

Resource_st ResourceStore::Snapshot() const {
  std::lock_guard lock(mutex_);
  // The copy shares the user and group records, which are const and replaced rather than changed.
  return store_;
}

}  // namespace im
