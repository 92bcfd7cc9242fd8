/*
 * Derives keys through OpenSSL: PBKDF2 with a chosen HMAC digest, HKDF-SHA256 through the EVP_KDF
 * interface with its inputs passed as an OSSL_PARAM array, and random bytes from RAND_bytes. Every
 * output is allocated as SecureBytes before OpenSSL writes into it, so derived material lives in
 * secret memory from the start.
 */
#include "keystore/crypto/kdf.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

#include "keystore/crypto/openssl_failure.h"

namespace keystore::crypto {
namespace {

struct KdfFree {
  void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
  void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};

ValueWithFailure<SecureBytes> Pbkdf2(const EVP_MD* md, ByteView password, ByteView salt, std::uint64_t rounds,
                                     std::size_t size) {
  // OpenSSL takes the round count as int, so 0 and counts above INT_MAX are refused rather than
  // changed by the cast below.
  if (rounds == 0 || rounds > INT_MAX) return {{}, Failure("pbkdf2: iteration count out of range")};
  SecureBytes key(size);
  // An empty password must still be a valid pointer for OpenSSL.
  const char* pass = password.empty() ? "" : reinterpret_cast<const char*>(password.data());
  if (PKCS5_PBKDF2_HMAC(pass, static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                        static_cast<int>(rounds), md, static_cast<int>(size), key.data()) != 1) {
    return {{}, OpenSslFailure("pbkdf2 failed")};
  }
  return {std::move(key), {}};
}

// An empty input points at a static byte, so OpenSSL never gets a null pointer with a length of
// zero.
OSSL_PARAM OctetParam(const char* name, ByteView bytes) {
  static unsigned char empty = 0;
  void* data = bytes.empty() ? &empty : const_cast<std::uint8_t*>(bytes.data());
  return OSSL_PARAM_construct_octet_string(name, data, bytes.size());
}

}  // namespace

ValueWithFailure<SecureBytes> Pbkdf2Sha256(ByteView password, ByteView salt, std::uint64_t rounds, std::size_t size) {
  return Pbkdf2(EVP_sha256(), password, salt, rounds, size);
}

ValueWithFailure<SecureBytes> Pbkdf2Sha512(ByteView password, ByteView salt, std::uint64_t rounds, std::size_t size) {
  return Pbkdf2(EVP_sha512(), password, salt, rounds, size);
}

ValueWithFailure<SecureBytes> HkdfSha256(ByteView ikm, ByteView salt, ByteView info, std::size_t size) {
  std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) return {{}, OpenSslFailure("hkdf unavailable")};
  std::unique_ptr<EVP_KDF_CTX, KdfFree> ctx(EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) return {{}, OpenSslFailure("hkdf unavailable")};
  // A writable array because the utf8 parameter takes a non-const char*; the size 0 makes OpenSSL
  // take the length from the terminating nul.
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OctetParam(OSSL_KDF_PARAM_KEY, ikm),
      OctetParam(OSSL_KDF_PARAM_SALT, salt),
      OctetParam(OSSL_KDF_PARAM_INFO, info),
      OSSL_PARAM_construct_end(),
  };
  SecureBytes out(size);
  // The parameters are applied and out.size() bytes derived in one call; the context and KDF are
  // freed on both paths.
  if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1) {
    return {{}, OpenSslFailure("hkdf failed")};
  }
  return {std::move(out), {}};
}

ValueWithFailure<SecureBytes> RandomBytes(std::size_t size) {
  SecureBytes out(size);
  if (RAND_bytes(out.data(), static_cast<int>(size)) != 1) return {{}, OpenSslFailure("random source failed")};
  return {std::move(out), {}};
}

}  // namespace keystore::crypto
