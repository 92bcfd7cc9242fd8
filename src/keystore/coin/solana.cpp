/*
 * A Solana address is the Ed25519 public key copied unchanged; any length other than 32 bytes
 * fails.
 */
#include "keystore/coin/solana.h"

#include "keystore/crypto/curve25519.h"

namespace keystore::coin {

ValueWithFailure<Bytes> SolanaAddress(ByteView publicKey) {
  if (publicKey.size() != crypto::PublicKey32{}.size()) return {{}, Failure("ed25519 public key must be 32 bytes")};
  return {ToBytes(publicKey), {}};
}

}  // namespace keystore::coin
