#pragma once
// secp256k1 public keys, from libsecp256k1.
#include <array>
#include <cstdint>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"

struct secp256k1_context_struct;

namespace keystore::crypto {

inline constexpr std::size_t kCompressedKeySize = 33;
inline constexpr std::size_t kUncompressedKeySize = 65;

using XOnlyKey = std::array<std::uint8_t, 32>;

// The process's signing context: made once, randomised against side channels,
// read-only afterwards.
const secp256k1_context_struct* Secp256k1Context();

// The public key of a 32-byte scalar, 33 bytes compressed or 65 uncompressed.
ValueWithFailure<Bytes> Secp256k1PublicKey(ByteView scalar, bool compressed);
// A public key of 33 or 65 bytes, checked to lie on the curve, in the form asked.
ValueWithFailure<Bytes> Secp256k1ParsePublicKey(ByteView key, bool compressed);
// The BIP-86 output key of a public key: its even-Y form tweaked by the
// tagged hash "TapTweak" of its X, with no script; X only.
ValueWithFailure<XOnlyKey> TaprootOutputKey(ByteView key);

}  // namespace keystore::crypto
