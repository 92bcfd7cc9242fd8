/*
 * Builds a Filecoin secp256k1 address as text bytes. It hashes the 65-byte key with BLAKE2b to 20
 * bytes, then takes a checksum over the protocol byte and that hash.
 */
#include "keystore/coin/filecoin.h"

#include <string_view>

#include "keystore/coin/key_schemes.h"
#include "keystore/crypto/digest.h"
#include "keystore/encoding/base32.h"

namespace keystore::coin {
namespace {

constexpr std::string_view kMainnetSecp256k1 = "f1";
constexpr std::uint8_t kSecp256k1Protocol = 0x01;
constexpr std::size_t kPayloadSize = 20;
constexpr std::size_t kChecksumSize = 4;

}  // namespace

ValueWithFailure<Bytes> FilecoinAddress(ByteView publicKey) {
  auto [full, err] = UncompressedPublicKey(publicKey);
  if (err) return {{}, err};
  auto [payload, hashErr] = crypto::Blake2b(full, kPayloadSize);
  if (hashErr) return {{}, hashErr};
  Bytes checked{kSecp256k1Protocol};
  checked.insert(checked.end(), payload.begin(), payload.end());
  auto [checksum, checkErr] = crypto::Blake2b(checked, kChecksumSize);
  if (checkErr) return {{}, checkErr};
  // The checksum is appended to the payload without the protocol byte, giving 24 bytes to encode.
  // The protocol shows in the text only as the "1" of "f1".
  payload.insert(payload.end(), checksum.begin(), checksum.end());
  const std::string text = std::string(kMainnetSecp256k1) + encoding::Base32Lower(payload);
  return {ToBytes(AsBytes(text)), {}};
}

}  // namespace keystore::coin
