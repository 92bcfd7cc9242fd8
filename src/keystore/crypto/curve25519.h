#pragma once
// Curve25519 through OpenSSL: public keys of private keys (RFC 8032 and
// RFC 7748) and Ed25519 signatures.
#include <array>
#include <cstdint>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"

namespace keystore::crypto {

using PublicKey32 = std::array<std::uint8_t, 32>;
using Signature64 = std::array<std::uint8_t, 64>;

// Ed25519 public key of a 32-byte private seed.
ValueWithFailure<PublicKey32> Ed25519PublicKey(ByteView seed);
// An Ed25519 pair of a 32-byte seed: the 64-byte private key (seed followed
// by public key) and the public key.
struct Ed25519Pair {
  SecureBytes privateKey;
  PublicKey32 publicKey{};
};
ValueWithFailure<Ed25519Pair> Ed25519KeyPair(ByteView seed);
// The Ed25519 signature of a message with a 64-byte private key; refused when
// the key's public half is not the one of its seed.
ValueWithFailure<Signature64> Ed25519Sign(ByteView privateKey, ByteView message);
// True only for a valid signature of the message by the 32-byte public key.
bool Ed25519Verify(ByteView publicKey, ByteView message, ByteView signature);
// X25519 image of a 32-byte scalar and the base point (the scalar is clamped
// inside, the caller's bytes stay as they are).
ValueWithFailure<PublicKey32> X25519PublicKey(ByteView scalar);

}  // namespace keystore::crypto
