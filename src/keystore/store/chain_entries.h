#pragma once
// The network entry (Ed25519) and the key-agreement entry (X25519) of a key
// store, grown from its seed by the HKDF chain. Run under the key store's
// write lock; they return a new entry and change nothing in the key store.
#include <memory>
#include <string_view>

#include "keystore/records/coin_address_info.h"
#include "keystore/records/keystore.h"
#include "keystore/result/error.h"

namespace keystore::store {

ValueWithError<std::unique_ptr<CoinAddressInfo>> buildNetAddrByHkdfChain(Keystore& keystore,
                                                                         std::string_view seedPassword,
                                                                         std::string_view coinAddrPassword);
ValueWithError<std::unique_ptr<CoinAddressInfo>> buildDHAddrByHkdfChain(Keystore& keystore,
                                                                        std::string_view seedPassword,
                                                                        std::string_view coinAddrPassword);

}  // namespace keystore::store
