#pragma once
// The coin registry: coin name to coin type number and to builder. Filled at
// start-up; registering a name again replaces both entries.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keystore/coin/builder.h"

namespace keystore::coin {

void RegisterCoinTypeAddress(std::string_view coinName, std::uint32_t coinType, BuilderPtr builder);
// The builder of a coin name, or none.
BuilderPtr GetCoinTypeFactory(std::string_view coinName);
std::optional<std::uint32_t> GetCoinTypeNumber(std::string_view coinName);
// The registered names in order of first registration.
std::vector<std::string> RegisteredCoinNames();

}  // namespace keystore::coin
