#pragma once
// A coin's keys at an index of a mnemonic, along the road of its coin table
// row, with the path numbers a key store entry records for them. The one place
// where the roads part.
#include <cstdint>
#include <string_view>

#include "keystore/coin/builder_interface.h"
#include "keystore/keytree/bip32.h"

namespace keystore::coin {

inline constexpr std::uint32_t kAccount = keytree::Hardened(0);  // account 0'
inline constexpr std::uint32_t kChange = 0;

// Where an entry's keys sit, as the entry records it (change is always 0).
struct Placement {
  std::uint32_t purpose = 0;
  std::uint32_t coinType = 0;
  std::uint32_t account = 0;
};

struct CoinKeys {
  KeyPairBytes keys;
  Placement placement;
};

// The keys of a coin, given its builder and registered type, at the index.
// The BIP-32 tree gives the builder's pair of purpose / coinType / 0' / 0 /
// index and records those numbers. SLIP-0010 gives an Ed25519 pair (40003 for
// a public key other than 32 bytes; an index from 2^31 on fails as a path)
// and records the plain purpose and type numbers and account 0.
ValueWithError<CoinKeys> KeysOfCoin(const CoinTypeAddressFactoryInterface& builder, std::string_view coinName,
                                    std::uint32_t coinType, std::string_view mnemonic, std::uint32_t index);

// The keys of a registered coin at the index of a mnemonic; 40016 for a name
// that is not registered.
ValueWithError<KeyPairBytes> MnemonicCoinKeys(std::string_view coinName, std::string_view mnemonic,
                                              std::uint32_t index);

}  // namespace keystore::coin
