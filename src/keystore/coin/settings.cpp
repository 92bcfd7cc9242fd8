#include "keystore/coin/settings.h"

#include <mutex>
#include <shared_mutex>

namespace keystore::coin {
namespace {

struct CoinSettings {
  std::string coinName_custom = "QVZ";
  std::uint32_t coinType_coin = 0x800002DD;
  std::string coinName_custom_dh;
  std::uint32_t coinType_dh = 0;
  bool ShortAddress = true;
  bool HkdfChain = true;
};

std::shared_mutex coinTypeLock;

CoinSettings& Settings() {
  static CoinSettings settings;
  return settings;
}

template <class F>
auto Read(F field) {
  std::shared_lock guard(coinTypeLock);
  return field(Settings());
}

}  // namespace

void InitCoinTypeCustom() {
  std::unique_lock guard(coinTypeLock);
  CoinSettings& settings = Settings();
  settings.coinName_custom_dh = settings.coinName_custom + "_DH";
  settings.coinType_dh = settings.coinType_coin + 1;
}

CoinTypeCustom GetCoinTypeCustom() {
  return Read([](const CoinSettings& s) { return CoinTypeCustom{s.coinName_custom, s.coinType_coin}; });
}
std::uint32_t GetCoinTypeCustomDH() {
  return Read([](const CoinSettings& s) { return s.coinType_dh; });
}
std::string GetCoinNameCustomDH() {
  return Read([](const CoinSettings& s) { return s.coinName_custom_dh; });
}
bool ShortAddress() {
  return Read([](const CoinSettings& s) { return s.ShortAddress; });
}
bool HkdfChain() {
  return Read([](const CoinSettings& s) { return s.HkdfChain; });
}

}  // namespace keystore::coin
