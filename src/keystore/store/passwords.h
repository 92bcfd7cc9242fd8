#pragma once
// Password checks on key stores and entries, the sealing of an entry's
// password under its own private key, and the mnemonic restored from the
// sealed seed. Checks that succeed against a slow hash keep the fast one in
// memory: callers hold the key store's lock, or work on a copy.
#include <string_view>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"
#include "keystore/records/coin_address_info.h"
#include "keystore/records/keystore.h"
#include "keystore/result/error.h"

namespace keystore::store {

// The seed password against the fast hash when there is one, else the slow one.
ValueWithFailure<bool> CheckSeedPassword(Keystore& keystore, std::string_view password);
// The entry's own password, or the seed password for an entry without one.
ValueWithError<bool> CheckPassword(CoinAddressInfo& entry, std::string_view password);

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

}  // namespace keystore::store
