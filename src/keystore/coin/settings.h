#pragma once
// Coin settings of the key store configuration, made on first use and never
// changed: the key-agreement coin's name and type come from the default coin's.
#include <cstdint>
#include <string>

namespace keystore::coin {

struct CoinTypeCustom {
  std::string name;
  std::uint32_t type = 0;
};

// The default coin ("QVZ", 0x800002DD).
CoinTypeCustom GetCoinTypeCustom();
// The key-agreement coin: the default name followed by "_DH", and the next type.
std::uint32_t GetCoinTypeCustomDH();
std::string GetCoinNameCustomDH();
// The default coin uses the short address form.
bool ShortAddress();
// Network and key-agreement keys come from the HKDF chains.
bool HkdfChain();

}  // namespace keystore::coin
