#pragma once
// Solana addresses: the Ed25519 public key itself. Its keys take the SLIP-0010
// road of its coin table row, not the BIP-32 tree.
#include "keystore/common/bytes.h"
#include "keystore/common/failure.h"

namespace keystore::coin {

// The 32-byte public key, as it is.
Outcome<Bytes> SolanaAddress(ByteView publicKey);

}  // namespace keystore::coin
