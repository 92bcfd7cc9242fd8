#include "keystore/coin/registry.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace keystore::coin {
namespace {

struct Registry {
  std::shared_mutex lock;  // writers only at start-up; builders are looked up from any thread
  std::map<std::string, std::uint32_t, std::less<>> types;
  std::map<std::string, BuilderPtr, std::less<>> builders;
  std::vector<std::string> order;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

template <class Map>
auto Find(const Map& map, std::string_view name) -> std::optional<typename Map::mapped_type> {
  const auto found = map.find(name);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

}  // namespace

void RegisterCoinTypeAddress(std::string_view coinName, std::uint32_t coinType, BuilderPtr builder) {
  Registry& registry = TheRegistry();
  std::unique_lock guard(registry.lock);
  const std::string name(coinName);
  if (!registry.types.contains(name)) registry.order.push_back(name);
  registry.types.insert_or_assign(name, coinType);
  registry.builders.insert_or_assign(name, std::move(builder));
}

BuilderPtr GetCoinTypeFactory(std::string_view coinName) {
  Registry& registry = TheRegistry();
  std::shared_lock guard(registry.lock);
  return Find(registry.builders, coinName).value_or(nullptr);
}

std::optional<std::uint32_t> GetCoinTypeNumber(std::string_view coinName) {
  Registry& registry = TheRegistry();
  std::shared_lock guard(registry.lock);
  return Find(registry.types, coinName);
}

std::vector<std::string> RegisteredCoinNames() {
  Registry& registry = TheRegistry();
  std::shared_lock guard(registry.lock);
  return registry.order;
}

}  // namespace keystore::coin
