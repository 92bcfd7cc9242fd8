/*
 * Wraps OpenSSL's raw Ed25519 and X25519 keys: a 32-byte private key becomes an EVP_PKEY from
 * which the public key is read back. Signing rebuilds the key from the first half of a 64-byte
 * private key and checks the second half against it. Keys and digest contexts are held in
 * unique_ptr with OpenSSL's free functions, so every early return frees them.
 */
#include "keystore/crypto/curve25519.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "keystore/crypto/openssl_failure.h"

namespace keystore::crypto {
namespace {

constexpr std::size_t kKeySize = 32;

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

Pkey NewPrivateKey(int type, ByteView privateKey) {
  return Pkey(EVP_PKEY_new_raw_private_key(type, nullptr, privateKey.data(), privateKey.size()));
}

// The public key of a key made from its private key; none makes a failure too.
ValueWithFailure<PublicKey32> PublicKeyOf(const Pkey& key, const char* what) {
  ValueWithFailure<PublicKey32> out;
  std::size_t size = out.value.size();
  // A null key (OpenSSL refused the bytes) and a reported size other than 32 both fail with the
  // queued OpenSSL text.
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), out.value.data(), &size) != 1 || size != kKeySize) {
    return {{}, OpenSslFailure(std::string(what) + " failed")};
  }
  return out;
}

ValueWithFailure<PublicKey32> RawPublicKey(int type, ByteView privateKey, const char* what) {
  // The length is checked before OpenSSL is called, so a wrong size gets this message rather than
  // the queue's.
  if (privateKey.size() != kKeySize) return {{}, Failure(std::string(what) + ": private key must be 32 bytes")};
  return PublicKeyOf(NewPrivateKey(type, privateKey), what);
}

}  // namespace

ValueWithFailure<PublicKey32> Ed25519PublicKey(ByteView seed) {
  return RawPublicKey(EVP_PKEY_ED25519, seed, "ed25519");
}

ValueWithFailure<Ed25519Pair> Ed25519KeyPair(ByteView seed) {
  auto [puk, err] = Ed25519PublicKey(seed);
  if (err) return {{}, err};
  Ed25519Pair pair{ToSecure(seed), puk};
  // The private key grows from 32 to 64 bytes, seed then public key, which is the layout
  // Ed25519Sign takes.
  pair.privateKey.insert(pair.privateKey.end(), puk.begin(), puk.end());
  return {std::move(pair), {}};
}

ValueWithFailure<Signature64> Ed25519Sign(ByteView privateKey, ByteView message) {
  if (privateKey.size() != 2 * kKeySize) return {{}, Failure("ed25519 sign: private key must be 64 bytes")};
  // Only the 32-byte seed goes to OpenSSL; the public half is checked against it below.
  const Pkey key = NewPrivateKey(EVP_PKEY_ED25519, privateKey.first(kKeySize));
  auto [puk, err] = PublicKeyOf(key, "ed25519 sign");
  if (err) return {{}, err};
  // OpenSSL signs with the seed alone; a damaged public half would go unnoticed.
  if (!std::ranges::equal(puk, privateKey.last(kKeySize))) {
    return {{}, Failure("ed25519 sign: the private key's public half is not its seed's")};
  }
  const MdCtx ctx(EVP_MD_CTX_new());
  ValueWithFailure<Signature64> out;
  std::size_t size = out.value.size();
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), out.value.data(), &size, message.data(), message.size()) != 1 ||
      size != out.value.size()) {
    return {{}, OpenSslFailure("ed25519 sign failed")};
  }
  return out;
}

bool Ed25519Verify(ByteView publicKey, ByteView message, ByteView signature) {
  // Wrong sizes return before OpenSSL is called.
  if (publicKey.size() != kKeySize || signature.size() != std::tuple_size_v<Signature64>) return false;
  const Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
  const MdCtx ctx(EVP_MD_CTX_new());
  const bool valid =
      key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
      EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
  ERR_clear_error();  // a rejected signature leaves its reason queued
  return valid;
}

ValueWithFailure<PublicKey32> X25519PublicKey(ByteView scalar) {
  return RawPublicKey(EVP_PKEY_X25519, scalar, "x25519");
}

}  // namespace keystore::crypto
