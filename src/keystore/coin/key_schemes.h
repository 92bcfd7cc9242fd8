#pragma once
// How a coin turns a 32-byte tree key into its key pair, and its private key
// bytes back into the public key.
#include <cstdint>

#include "keystore/coin/builder_interface.h"
#include "keystore/common/bytes.h"
#include "keystore/result/error.h"

namespace keystore::coin {

enum class KeyScheme {
  Ed25519,   // 64-byte private key (seed then public key) / 32-byte public key
  Wif,       // WIF bytes of a compressed key / 33-byte public key
  Scalar33,  // the 32-byte scalar / 33-byte public key
  Scalar65,  // the 32-byte scalar / 65-byte public key
};

struct KeyForm {
  KeyScheme scheme = KeyScheme::Scalar33;
  std::uint8_t wifVersion = 0;  // for Wif only
};

ValueWithError<KeyPairBytes> KeyPairOfScalar(const KeyForm& form, ByteView scalar);
// The public key of private key bytes in the scheme's form; WIF bytes always
// give the compressed key. Code 40003 for an Ed25519 key other than 64 bytes,
// code 2 with the text for malformed WIF bytes or scalars.
ValueWithError<Bytes> PublicKeyOfPrivate(const KeyForm& form, ByteView privateKey);

// WIF bytes: version, key, 0x01 for a compressed key, 4 checksum bytes.
ValueWithFailure<SecureBytes> WifBytes(std::uint8_t version, ByteView scalar);
struct WifKey {
  SecureBytes scalar;
  bool compressed = false;
};
ValueWithFailure<WifKey> ParseWifBytes(ByteView wif);

// A secp256k1 public key checked to lie on the curve, as given.
ValueWithFailure<Bytes> CheckedPublicKey(ByteView publicKey);
// The 65-byte form of a 33- or 65-byte public key.
ValueWithFailure<Bytes> UncompressedPublicKey(ByteView publicKey);

}  // namespace keystore::coin
