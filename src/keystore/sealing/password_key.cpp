/*
 * Chooses between the two sealing schemes by PasswordKey::authenticated. Version 3 keys come from
 * HKDF-SHA256 over the slow derivation, the check hash and the sealing key differing only in their
 * info string, and they seal with GCM. Older keys come from one PBKDF2 round and seal with CBC
 * under the salt as IV.
 */
#include "keystore/sealing/password_key.h"

#include "keystore/crypto/kdf.h"
#include "keystore/sealing/cbc.h"
#include "keystore/sealing/check_hash.h"
#include "keystore/sealing/gcm.h"

namespace keystore::sealing {
namespace {

constexpr std::string_view kCheckInfo = "imtest check hash";
constexpr std::string_view kSealingInfo = "imtest sealing key";

// Distinct info strings give unrelated outputs from the same slow value, so the stored check hash
// does not reveal the sealing key.
ValueWithFailure<SecureBytes> Expand(ByteView slow, ByteView salt, std::string_view info) {
  return crypto::HkdfSha256(slow, salt, AsBytes(info), kGcmKeySize);
}

}  // namespace

ValueWithFailure<SecureBytes> CheckHashOfSlow(ByteView slow, ByteView salt) { return Expand(slow, salt, kCheckInfo); }

ValueWithFailure<PasswordKey> KeyOfSlow(ByteView slow, ByteView salt) {
  auto [key, err] = Expand(slow, salt, kSealingInfo);
  if (err) return {{}, err};
  return {{true, std::move(key)}, {}};
}

ValueWithFailure<PasswordKey> OlderKey(std::string_view password, ByteView salt) {
  auto [key, err] = SealingKey(password, salt);
  if (err) return {{}, err};
  return {{false, std::move(key)}, {}};
}

ValueWithError<Bytes> Seal(const PasswordKey& key, std::string_view name, ByteView plain, ByteView salt,
                           ByteView nonce) {
  if (key.authenticated) return SealGCM(plain, key.key, nonce, name);
  // On this path the name and the nonce play no part.
  return EncryptCBC(plain, key.key, salt);
}

ValueWithError<SecureBytes> Open(const PasswordKey& key, std::string_view name, ByteView sealed, ByteView salt) {
  if (key.authenticated) return OpenGCM(sealed, key.key, name);
  return DecryptCBC(sealed, key.key, salt);
}

}  // namespace keystore::sealing
