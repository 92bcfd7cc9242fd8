#include "keystore/common/bytes.h"

#include <openssl/crypto.h>
#include <sodium.h>

#include "support/hex.h"

namespace keystore {

void Wipe(void* data, std::size_t size) {
  if (data != nullptr && size != 0) OPENSSL_cleanse(data, size);
}

void LockSecret(void* data, std::size_t size) {
  if (data != nullptr && size != 0) (void)sodium_mlock(data, size);
}

void UnlockAndWipe(void* data, std::size_t size) {
  // sodium_munlock wipes before it unlocks, and wipes when the unlock fails too.
  if (data != nullptr && size != 0) (void)sodium_munlock(data, size);
}

SecretText SecretHex(ByteView bytes) {
  SecretText out;
  support::AppendHex(out, bytes);
  return out;
}

bool ConstantTimeEqual(ByteView a, ByteView b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace keystore
