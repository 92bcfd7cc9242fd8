/*
 * Derives Keccak-256 account addresses from secp256k1 public keys. A TRON address is the Ethereum
 * address with a version byte in front and a checksum added.
 */
#include "keystore/coin/ethereum.h"

#include "keystore/coin/key_schemes.h"
#include "keystore/encoding/base58.h"
#include "keystore/encoding/keccak256.h"

namespace keystore::coin {
namespace {

constexpr std::size_t kAddressSize = 20;
constexpr std::uint8_t kTronVersion = 0x41;

}  // namespace

ValueWithFailure<Bytes> EthereumAddress(ByteView publicKey) {
  auto [full, err] = UncompressedPublicKey(publicKey);
  if (err) return {{}, err};
  // Without the 0x04 that marks the uncompressed form.
  const auto hash = encoding::Keccak256(ByteView(full).subspan(1));
  // The 32-byte hash of the 64 coordinate bytes keeps only its last 20 bytes.
  return {Bytes(hash.end() - kAddressSize, hash.end()), {}};
}

ValueWithFailure<Bytes> TronAddress(ByteView publicKey) {
  auto [address, err] = EthereumAddress(publicKey);
  if (err) return {{}, err};
  address.insert(address.begin(), kTronVersion);
  return encoding::WithChecksum(address);
}

}  // namespace keystore::coin
