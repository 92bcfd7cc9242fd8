#include "keystore/coin/solana.h"

#include <string>

#include "keystore/coin/key_schemes.h"
#include "keystore/crypto/curve25519.h"
#include "keystore/keytree/bip32.h"
#include "keystore/keytree/slip10.h"
#include "keystore/mnemonic/mnemonic.h"

namespace keystore::coin {

Outcome<Bytes> SolanaAddress(ByteView publicKey) {
  if (publicKey.size() != crypto::PublicKey32{}.size()) return {{}, Failure("ed25519 public key must be 32 bytes")};
  return {ToBytes(publicKey), {}};
}

KeyBytes SolanaKeys(std::string_view mnemonic, std::uint32_t coinTypeNumber, std::uint32_t index) {
  auto [seed, seedErr] = mnemonic::Bip39Seed(mnemonic, {});
  if (seedErr) return {{}, {}, SystemFail(seedErr)};
  const std::string path = "m/" + std::to_string(kSolanaPurpose) + "'/" + std::to_string(coinTypeNumber) + "'/0'/" +
                           std::to_string(index) + "'";
  auto [numbers, pathErr] = keytree::ParsePath(path);
  if (pathErr) return {{}, {}, SystemFail(pathErr)};
  auto node = keytree::Slip10Ed25519(seed, numbers);
  if (node.err) return {{}, {}, SystemFail(node.err)};
  return KeyPairOfScalar({KeyScheme::Ed25519, 0}, node.key);
}

}  // namespace keystore::coin
