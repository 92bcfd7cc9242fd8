#pragma once
// Solana: Ed25519 keys from the BIP-39 seed by SLIP-0010, not from the BIP-32
// tree, along m/44'/501'/0'/index'; the address is the public key itself.
#include <cstdint>
#include <string_view>

#include "keystore/coin/builder.h"
#include "keystore/common/bytes.h"
#include "keystore/common/failure.h"

namespace keystore::coin {

inline constexpr std::uint32_t kSolanaPurpose = 44;

// The 32-byte public key, as it is.
Outcome<Bytes> SolanaAddress(ByteView publicKey);
// The key pair at the index; the index must be below 2^31 (hardened steps).
KeyBytes SolanaKeys(std::string_view mnemonic, std::uint32_t coinTypeNumber, std::uint32_t index);

}  // namespace keystore::coin
