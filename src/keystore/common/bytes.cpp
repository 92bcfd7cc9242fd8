/*
 * Wiping, hexadecimal of secrets and constant-time comparison, built on OpenSSL's cleanse and
 * memcmp.
 */
#include "keystore/common/bytes.h"

#include <openssl/crypto.h>

#include "support/hex.h"

namespace keystore {

void Wipe(void* data, std::size_t size) {
  if (data != nullptr && size != 0) OPENSSL_cleanse(data, size);
}

SecretText SecretHex(ByteView bytes) {
  SecretText out;
  support::AppendHex(out, bytes);
  return out;
}

bool ConstantTimeEqual(ByteView a, ByteView b) {
  // The lengths are compared in plain time; only the contents are compared in constant time.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace keystore
