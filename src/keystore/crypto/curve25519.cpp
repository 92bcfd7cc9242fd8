#include "keystore/crypto/curve25519.h"

#include <openssl/evp.h>

#include <memory>

#include "keystore/crypto/openssl_failure.h"

namespace keystore::crypto {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

ValueWithFailure<PublicKey32> RawPublicKey(int type, ByteView privateKey, const char* what) {
  if (privateKey.size() != 32) return {{}, Failure(std::string(what) + ": private key must be 32 bytes")};
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      EVP_PKEY_new_raw_private_key(type, nullptr, privateKey.data(), privateKey.size()));
  ValueWithFailure<PublicKey32> out;
  std::size_t size = out.value.size();
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), out.value.data(), &size) != 1 || size != 32) {
    return {{}, OpenSslFailure(std::string(what) + " failed")};
  }
  return out;
}

}  // namespace

ValueWithFailure<PublicKey32> Ed25519PublicKey(ByteView seed) {
  return RawPublicKey(EVP_PKEY_ED25519, seed, "ed25519");
}

ValueWithFailure<Ed25519Pair> Ed25519KeyPair(ByteView seed) {
  auto [puk, err] = Ed25519PublicKey(seed);
  if (err) return {{}, err};
  Ed25519Pair pair{ToSecure(seed), puk};
  pair.privateKey.insert(pair.privateKey.end(), puk.begin(), puk.end());
  return {std::move(pair), {}};
}

ValueWithFailure<PublicKey32> X25519PublicKey(ByteView scalar) {
  return RawPublicKey(EVP_PKEY_X25519, scalar, "x25519");
}

}  // namespace keystore::crypto
