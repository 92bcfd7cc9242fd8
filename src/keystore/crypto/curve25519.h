#pragma once
// Public keys of Curve25519 private keys (RFC 8032 and RFC 7748), from OpenSSL.
#include <array>
#include <cstdint>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"

namespace keystore::crypto {

using PublicKey32 = std::array<std::uint8_t, 32>;

// Ed25519 public key of a 32-byte private seed.
ValueWithFailure<PublicKey32> Ed25519PublicKey(ByteView seed);
// An Ed25519 pair of a 32-byte seed: the 64-byte private key (seed followed
// by public key) and the public key.
struct Ed25519Pair {
  SecureBytes privateKey;
  PublicKey32 publicKey{};
};
ValueWithFailure<Ed25519Pair> Ed25519KeyPair(ByteView seed);
// X25519 image of a 32-byte scalar and the base point (the scalar is clamped
// inside, the caller's bytes stay as they are).
ValueWithFailure<PublicKey32> X25519PublicKey(ByteView scalar);

}  // namespace keystore::crypto
