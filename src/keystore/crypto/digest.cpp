/*
 * Hashes through OpenSSL's EVP interface, fetching each digest by name on every call, and BLAKE2b
 * through libsodium. DoubleSha256 and Hash160 chain the single hashes and stop at the first
 * failure.
 */
#include "keystore/crypto/digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <memory>

#include "keystore/crypto/openssl_failure.h"

namespace keystore::crypto {
namespace {

struct MdFree {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};

Failure Digest(const char* name, ByteView data, std::uint8_t* out) {
  // A name the loaded providers lack leaves md null and gives a failure; the unique_ptr frees a
  // fetched digest on every return.
  std::unique_ptr<EVP_MD, MdFree> md(EVP_MD_fetch(nullptr, name, nullptr));
  if (!md || EVP_Digest(data.data(), data.size(), out, nullptr, md.get(), nullptr) != 1) {
    return OpenSslFailure(std::string(name) + " failed");
  }
  return {};
}

}  // namespace

ValueWithFailure<Digest32> Sha256(ByteView data) {
  ValueWithFailure<Digest32> out;
  // The digest is written straight into the returned array, with the failure set beside it.
  out.err = Digest("SHA256", data, out.value.data());
  return out;
}

ValueWithFailure<Digest32> DoubleSha256(ByteView data) {
  auto [once, err] = Sha256(data);
  if (err) return {{}, err};
  return Sha256(once);
}

ValueWithFailure<Digest20> Ripemd160(ByteView data) {
  ValueWithFailure<Digest20> out;
  out.err = Digest("RIPEMD160", data, out.value.data());
  return out;
}

ValueWithFailure<Digest20> Hash160(ByteView data) {
  auto [sha, err] = Sha256(data);
  if (err) return {{}, err};
  return Ripemd160(sha);
}

ValueWithFailure<SecureBytes> HmacSha512(ByteView key, ByteView data) {
  // The 64-byte SHA-512 MAC is written into SecureBytes, so it is wiped when released.
  SecureBytes mac(64);
  if (HMAC(EVP_sha512(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), mac.data(), nullptr) ==
      nullptr) {
    return {{}, OpenSslFailure("HMAC-SHA512 failed")};
  }
  return {std::move(mac), {}};
}

ValueWithFailure<Bytes> Blake2b(ByteView data, std::size_t size) {
  // libsodium recommends 16 bytes at least but computes any size from 1 to 64.
  if (size == 0 || size > crypto_generichash_BYTES_MAX) {
    return {{}, Failure("blake2b: digest size must be 1 to 64 bytes")};
  }
  Bytes out(size);
  if (crypto_generichash(out.data(), size, data.data(), data.size(), nullptr, 0) != 0) {
    return {{}, Failure("blake2b failed")};
  }
  return {std::move(out), {}};
}

}  // namespace keystore::crypto
