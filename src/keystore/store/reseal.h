#pragma once
// Re-sealing a key store of Version 2 (sealed the older way) the way new key
// stores are sealed: a fresh salt, check hashes and sealing keys from the
// slow derivation, authenticated sealing, Version 3.
//
// One salt serves every password of a key store, so a key store is re-sealed
// whole or not at all, and that takes every one of its passwords: the seed
// password, and the password of each network and key-agreement entry. A
// network entry's password comes back from the network private key that the
// seed grows (it is sealed under that key); the others must be among the
// passwords given. Every opened key must also be the key the seed grows:
// an older value that was damaged (its sealing has no tag) is left as it is
// rather than sealed in with a tag that would vouch for it.
#include <span>
#include <string_view>

#include "keystore/records/keystore.h"
#include "keystore/result/error.h"

namespace keystore::store {

inline constexpr std::uint64_t kKeystoreVersionSealedOlder = 2;

// True when the key store was re-sealed (in memory; the caller's save writes
// it); false, with nothing changed, when it is of another Version, the seed
// password is wrong, a password is missing or a value is not what the seed
// grows. A failure of the random source or of hashing is code 2. The caller
// holds the key store's write lock; copies of its entries taken before no
// longer open (the salt changed).
ValueWithError<bool> ResealOlder(Keystore& keystore, std::string_view seedPassword,
                                 std::span<const std::string_view> passwords = {});

}  // namespace keystore::store
