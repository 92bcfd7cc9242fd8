#pragma once
// Coin address entries of a key store: the default coin's (CreateCoinAddr)
// and the other coins' (CreateAddressCoinType), each derived from the key
// store's mnemonic, its keys sealed under the coin address password.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "keystore/coin/builder_interface.h"
#include "keystore/records/coin_address_info.h"
#include "keystore/records/keystore.h"
#include "keystore/result/error.h"

namespace keystore::store {

inline constexpr std::uint64_t kKeystoreVersionOld = 1;

// A new entry for the coin at the index, its keys taken along the road of the
// coin's table row; the caller holds the key store's write lock. The coin
// address password must equal the seed password (40021).
ValueWithError<std::unique_ptr<CoinAddressInfo>> buildCoinAddrByCoinType(
    Keystore& keystore, const coin::CoinTypeAddressFactoryInterface& builder, std::string_view nickname,
    std::string_view seedPassword, std::string_view coinAddrPassword, std::string_view coinName, std::uint32_t coinType,
    std::uint32_t index);

// The next default coin address (index of the last one + 1, or 0), appended
// to Addrs and saved (Save of wallet_file.h). Returns its bytes; none when
// the save failed (the entry stays in memory).
ValueWithError<Bytes> CreateCoinAddr(Keystore& keystore, std::string_view nickname, std::string_view seedPassword,
                                     std::string_view coinAddrPassword);

// An address of another coin at the index, recorded in AddrsOther under
// OtherAddressKey and saved. The default and key-agreement coins are refused
// (40016 naming the operation to use), as are unknown names (40016) and a
// coin and index that exist already (40019).
ValueWithError<CoinAddressInfo*> CreateAddressCoinType(Keystore& keystore, std::string_view nickname,
                                                       std::string_view seedPassword, std::string_view coinAddrPassword,
                                                       std::string_view coinName, std::uint32_t addressIndex);

}  // namespace keystore::store
