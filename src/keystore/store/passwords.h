#pragma once
// Password checks on key stores and entries, the sealing of an entry's
// password under its own private key, and the mnemonic restored from the
// sealed seed. Checks that succeed against a slow hash keep the fast one (and,
// for a key store of Version 3, the slow derivation that its sealing keys
// come from) in memory: callers hold the key store's lock, or work on a copy.
#include <optional>
#include <string_view>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"
#include "keystore/records/coin_address_info.h"
#include "keystore/records/keystore.h"
#include "keystore/result/error.h"
#include "keystore/sealing/password_key.h"

namespace keystore::store {

// The key a right password opens its values with; none for a wrong one.
using Unlocked = std::optional<sealing::PasswordKey>;

// The seed password against the fast hash when there is one, else the slow one.
ValueWithFailure<bool> CheckSeedPassword(Keystore& keystore, std::string_view password);
ValueWithFailure<Unlocked> UnlockSeed(Keystore& keystore, std::string_view password);
// The entry's own password, or the seed password for an entry without one.
ValueWithError<bool> CheckPassword(CoinAddressInfo& entry, std::string_view password);
ValueWithError<Unlocked> UnlockEntry(CoinAddressInfo& entry, std::string_view password);

// A new password of the key store's values (made at the key store's Rounds):
// the check hash to store, the fast hash and slow derivation kept in memory,
// and the key its values are sealed with.
struct NewPassword {
  Bytes checkHash;
  SecureBytes fastHash;
  SecureBytes slowKey;  // empty before Version 3
  sealing::PasswordKey key;
};
ValueWithFailure<NewPassword> MakePassword(const Keystore& owner, std::string_view text);
// The same from the slow derivation already made (by the calibration).
ValueWithFailure<NewPassword> PasswordOfSlow(const Keystore& owner, std::string_view text, SecureBytes slow);

// A value of the key store sealed under the key, with a fresh nonce from its
// wallet's random source.
ValueWithError<Bytes> SealValue(const Keystore& owner, const sealing::PasswordKey& key, std::string_view name,
                                ByteView plain);

// Seals pwd under a key made from the private key's hex text, with that
// text's check hashes; changes nothing on failure.
ERROR prkEncryptionPwd(CoinAddressInfo& entry, std::string_view pwd, ByteView prk);
// The password sealed by prkEncryptionPwd; 40018 for another private key.
ValueWithError<SecretText> prkDecryptPwd(CoinAddressInfo& entry, ByteView prk);

// The 12 words of the sealed seed; 40003 for a wrong seed password. Takes
// the key store's write lock.
ValueWithError<SecretText> ExportMnemonic(Keystore& keystore, std::string_view pwd);
// The same for a caller that already holds the key store's lock.
ValueWithError<SecretText> exportMnemonic(Keystore& keystore, std::string_view pwd);

// The words of the sealed seed and the key the seed password seals with.
struct OpenedSeed {
  SecretText mnemonic;
  sealing::PasswordKey key;
};
ValueWithError<OpenedSeed> openSeed(Keystore& keystore, std::string_view pwd);

}  // namespace keystore::store
