#pragma once
// Solana addresses: the Ed25519 public key itself. Its keys take the SLIP-0010
// road of its coin table row, not the BIP-32 tree.
#include "keystore/common/bytes.h"
#include "keystore/common/results.h"

namespace keystore::coin {

// The 32-byte public key, as it is.
ValueWithFailure<Bytes> SolanaAddress(ByteView publicKey);

}  // namespace keystore::coin
