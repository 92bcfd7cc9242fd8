#pragma once
// Authenticated sealing: AES-256-GCM under a fresh nonce per sealed value,
// with the value's name as associated data so that two sealed values cannot
// trade places. Sealed form: nonce (12 bytes), ciphertext, tag (16 bytes).
#include <cstddef>
#include <string_view>

#include "keystore/common/bytes.h"
#include "keystore/result/error.h"

namespace keystore::sealing {

inline constexpr std::size_t kGcmNonceSize = 12;
inline constexpr std::size_t kGcmTagSize = 16;
inline constexpr std::size_t kGcmKeySize = 32;

// Code 2 for a key other than 32 bytes or a nonce other than 12.
ValueWithError<Bytes> SealGCM(ByteView plain, ByteView key, ByteView nonce, std::string_view name);
// 40007 (damaged) when the value is too short to be sealed or its tag does
// not match: a damaged or swapped value never opens, and nothing comes back.
ValueWithError<SecureBytes> OpenGCM(ByteView sealed, ByteView key, std::string_view name);

}  // namespace keystore::sealing
