/*
 * Keeps one process-wide map from coin name to coin type number and to builder, made on the first
 * call of any function below through TheRegistry. The constructor seeds it with the default coin,
 * the key-agreement coin and each coin table row. RegisterCoinTypeAddress can later add or replace
 * entries under the write lock, while every lookup takes the shared lock. Names are also kept in
 * order of first registration, and replacing a name keeps its place.
 */
#include "keystore/coin/registry.h"

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "keystore/coin/coin_table.h"
#include "keystore/coin/default_coin.h"
#include "keystore/coin/generic_builder.h"
#include "keystore/coin/settings.h"

namespace keystore::coin {
namespace {

struct Registry {
  // The own coins from the settings, then the table.
  Registry() {
    const CoinTypeCustom custom = GetCoinTypeCustom();
    Put(custom.name, custom.type, std::make_shared<DefaultCoinBuilder>());
    Put(GetCoinNameCustomDH(), GetCoinTypeCustomDH(), std::make_shared<KeyAgreementBuilder>());
    for (const CoinRow& row : CoinTable()) Put(row.name, row.type, std::make_shared<GenericBuilder>(row.form));
  }

  // The caller holds the lock for writing, or is the constructor.
  void Put(std::string_view coinName, std::uint32_t coinType, BuilderPtr builder) {
    const std::string name(coinName);
    // Only a name not yet in types joins order, so registering "QVZ" again replaces its type and
    // builder but leaves it where it first came.
    if (!types.contains(name)) order.push_back(name);
    types.insert_or_assign(name, coinType);
    builders.insert_or_assign(name, std::move(builder));
  }

  std::shared_mutex lock;  // builders are looked up from any thread
  // Both maps use std::less<> so that find takes a string_view without building a std::string.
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
  registry.Put(coinName, coinType, std::move(builder));
}

BuilderPtr GetCoinTypeFactory(std::string_view coinName) {
  Registry& registry = TheRegistry();
  std::shared_lock guard(registry.lock);
  // An unknown name gives a null builder, not an error.
  return Find(registry.builders, coinName).value_or(nullptr);
}

std::optional<std::uint32_t> GetCoinTypeNumber(std::string_view coinName) {
  Registry& registry = TheRegistry();
  std::shared_lock guard(registry.lock);
  return Find(registry.types, coinName);
}

std::optional<RegisteredCoin> FindRegisteredCoin(std::string_view coinName) {
  Registry& registry = TheRegistry();
  std::shared_lock guard(registry.lock);
  auto builder = Find(registry.builders, coinName);
  const auto type = Find(registry.types, coinName);
  // A name registered with a null builder counts as not found here, though GetCoinTypeFactory
  // returns that null and GetCoinTypeNumber its type.
  if (!builder || !*builder || !type) return std::nullopt;
  return RegisteredCoin{std::move(*builder), *type};
}

std::vector<std::string> RegisteredCoinNames() {
  Registry& registry = TheRegistry();
  std::shared_lock guard(registry.lock);
  // A copy taken under the shared lock, so later registrations leave the caller's list as it was.
  return registry.order;
}

void BuildCoinRegistry() { TheRegistry(); }

}  // namespace keystore::coin
