/*
 * Holds the coin settings in one constant built on first use; the key-agreement name and type
 * derive from the default coin's, so "QVZ" and 0x800002DD give "QVZ_DH" and 0x800002DE.
 */
#include "keystore/coin/settings.h"

namespace keystore::coin {
namespace {

struct CoinSettings {
  std::string coinName_custom = "QVZ";
  std::uint32_t coinType_coin = 0x800002DD;
  // Initialised from coinName_custom, so that member must stay declared above this one.
  std::string coinName_custom_dh = coinName_custom + "_DH";
  std::uint32_t coinType_dh = coinType_coin + 1;
  bool ShortAddress = true;
  bool HkdfChain = true;
};

// Read-only once made, so readers need no lock.
const CoinSettings& Settings() {
  static const CoinSettings settings;
  return settings;
}

}  // namespace

CoinTypeCustom GetCoinTypeCustom() { return {Settings().coinName_custom, Settings().coinType_coin}; }
std::uint32_t GetCoinTypeCustomDH() { return Settings().coinType_dh; }
std::string GetCoinNameCustomDH() { return Settings().coinName_custom_dh; }
bool ShortAddress() { return Settings().ShortAddress; }
bool HkdfChain() { return Settings().HkdfChain; }

}  // namespace keystore::coin
