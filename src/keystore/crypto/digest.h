#pragma once
// Hashes and MACs: OpenSSL, and libsodium for BLAKE2b of any digest size.
#include <array>
#include <cstddef>
#include <cstdint>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"

namespace keystore::crypto {

using Digest32 = std::array<std::uint8_t, 32>;
using Digest20 = std::array<std::uint8_t, 20>;

ValueWithFailure<Digest32> Sha256(ByteView data);
// SHA-256 of SHA-256.
ValueWithFailure<Digest32> DoubleSha256(ByteView data);
ValueWithFailure<Digest20> Ripemd160(ByteView data);
// RIPEMD-160 of SHA-256: the BIP-32 key identifier.
ValueWithFailure<Digest20> Hash160(ByteView data);
ValueWithFailure<SecureBytes> HmacSha512(ByteView key, ByteView data);
// Unkeyed BLAKE2b with a digest of `size` bytes (1 to 64).
ValueWithFailure<Bytes> Blake2b(ByteView data, std::size_t size);

}  // namespace keystore::crypto
