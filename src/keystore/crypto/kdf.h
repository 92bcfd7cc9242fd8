#pragma once
// Key derivation and randomness, all from OpenSSL.
#include <cstddef>
#include <cstdint>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"

namespace keystore::crypto {

// PBKDF2 (RFC 8018) with HMAC-SHA256 / HMAC-SHA512.
ValueWithFailure<SecureBytes> Pbkdf2Sha256(ByteView password, ByteView salt, std::uint64_t rounds, std::size_t size);
ValueWithFailure<SecureBytes> Pbkdf2Sha512(ByteView password, ByteView salt, std::uint64_t rounds, std::size_t size);

// HKDF with SHA-256 (RFC 5869), extract then expand to `size` bytes.
ValueWithFailure<SecureBytes> HkdfSha256(ByteView ikm, ByteView salt, ByteView info, std::size_t size);

// Bytes from the operating system's secure random source.
ValueWithFailure<SecureBytes> RandomBytes(std::size_t size);

}  // namespace keystore::crypto
