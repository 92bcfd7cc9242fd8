#pragma once
// Hashes and MACs, all from OpenSSL.
#include <array>
#include <cstdint>

#include "keystore/common/bytes.h"
#include "keystore/common/failure.h"

namespace keystore::crypto {

using Digest32 = std::array<std::uint8_t, 32>;
using Digest20 = std::array<std::uint8_t, 20>;

Outcome<Digest32> Sha256(ByteView data);
// RIPEMD-160 of SHA-256: the BIP-32 key identifier.
Outcome<Digest20> Hash160(ByteView data);
Outcome<SecureBytes> HmacSha512(ByteView key, ByteView data);

}  // namespace keystore::crypto
