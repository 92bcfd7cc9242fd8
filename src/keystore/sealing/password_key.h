#pragma once
// How a key store seals its secrets under a password, by its Version.
//
// Version 3 and later: the slow derivation S = PBKDF2-HMAC-SHA256(password,
// Salt, Rounds) is the only way in. The stored check hash is
// HKDF-SHA256(S, Salt, "imtest check hash") and every value is sealed with
// AES-256-GCM under HKDF-SHA256(S, Salt, "imtest sealing key"), so a guess
// costs one full slow derivation whichever stored value it is tried on.
//
// Older key stores: the check hash is S itself and every value is sealed
// with AES-CBC under PBKDF2(password, Salt, 1); they are still read.
#include <cstdint>
#include <string_view>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"
#include "keystore/result/error.h"

namespace keystore::sealing {

inline constexpr std::uint64_t kAuthenticatedVersion = 3;

inline bool Authenticated(std::uint64_t version) { return version >= kAuthenticatedVersion; }

// The names of the sealed values, bound into each by version 3.
inline constexpr std::string_view kSealedSeed = "seed";
inline constexpr std::string_view kSealedPuk = "puk";
inline constexpr std::string_view kSealedPrk = "prk";
inline constexpr std::string_view kSealedPwd = "pwd";

// What a checked password seals and opens its values with.
struct PasswordKey {
  bool authenticated = false;
  SecureBytes key;  // the AES-256-GCM key, or the older AES-CBC key
};

// The check hash stored for a password whose slow derivation is `slow`.
ValueWithFailure<SecureBytes> CheckHashOfSlow(ByteView slow, ByteView salt);
// The key of version 3 from the slow derivation.
ValueWithFailure<PasswordKey> KeyOfSlow(ByteView slow, ByteView salt);
// The key of older versions: one round of the password.
ValueWithFailure<PasswordKey> OlderKey(std::string_view password, ByteView salt);

// `name` says which value it is ("seed", "puk", "prk", "pwd"); the nonce is
// used by version 3 only.
ValueWithError<Bytes> Seal(const PasswordKey& key, std::string_view name, ByteView plain, ByteView salt,
                           ByteView nonce);
// Version 3: 40007 when the value was changed. Older: unauthenticated, a
// damaged value opens to garbage.
ValueWithError<SecureBytes> Open(const PasswordKey& key, std::string_view name, ByteView sealed, ByteView salt);

}  // namespace keystore::sealing
