#pragma once
// The coin registry: coin name to coin type number and to builder. Made on
// first use with the default coin, the key-agreement coin and every row of the
// coin table, in that order; registering a name again replaces both entries.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keystore/coin/builder_interface.h"

namespace keystore::coin {

void RegisterCoinTypeAddress(std::string_view coinName, std::uint32_t coinType, BuilderPtr builder);
// The builder of a coin name, or none.
BuilderPtr GetCoinTypeFactory(std::string_view coinName);
std::optional<std::uint32_t> GetCoinTypeNumber(std::string_view coinName);
// A registered coin: its builder and its type number.
struct RegisteredCoin {
  BuilderPtr builder;
  std::uint32_t type = 0;
};
std::optional<RegisteredCoin> FindRegisteredCoin(std::string_view coinName);
// The registered names in order of first registration.
std::vector<std::string> RegisteredCoinNames();

// Makes the registry now rather than on first use.
void BuildCoinRegistry();

}  // namespace keystore::coin
