#pragma once
// Addresses of Keccak-256 coins from a secp256k1 public key (33 or 65 bytes).
#include "keystore/common/bytes.h"
#include "keystore/common/results.h"

namespace keystore::coin {

// The last 20 bytes of Keccak-256 of X and Y.
ValueWithFailure<Bytes> EthereumAddress(ByteView publicKey);
// TRON: 0x41 and the Ethereum address, with the Base58Check checksum: 25 bytes.
ValueWithFailure<Bytes> TronAddress(ByteView publicKey);

}  // namespace keystore::coin
