/*
 * AES-256-GCM sealing in which the value's name is the associated data. Started prepares a context
 * with key, nonce and name for either direction. SealGCM writes nonce, ciphertext and tag into one
 * buffer, and OpenGCM splits that buffer back, deciphers, sets the expected tag and lets the final
 * step decide whether the value opens. OpenSSL failures are system failures, while a short input
 * or a tag mismatch counts as damaged.
 */
#include "keystore/sealing/gcm.h"

#include <openssl/evp.h>

#include <memory>

#include "keystore/crypto/openssl_failure.h"

namespace keystore::sealing {
namespace {

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// A context with key, nonce and the associated data taken in.
CipherCtx Started(ByteView key, ByteView nonce, std::string_view name, bool encrypt) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int ignored = 0;
  const auto* aad = reinterpret_cast<const unsigned char*>(name.data());
  // The IV length is set between two init calls: the first picks the cipher, the second takes key
  // and nonce once that length is known; the name then enters as an update with no output buffer.
  const bool ok = ctx && EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) == 1 &&
                  EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data(), encrypt) == 1 &&
                  EVP_CipherUpdate(ctx.get(), nullptr, &ignored, aad, static_cast<int>(name.size())) == 1;
  return ok ? std::move(ctx) : nullptr;
}

ERROR Damaged(std::string_view name) {
  return Fail(ERROR_code_wallet_incomplete, "sealed " + std::string(name) + " does not open: damaged");
}

}  // namespace

ValueWithError<Bytes> SealGCM(ByteView plain, ByteView key, ByteView nonce, std::string_view name) {
  if (key.size() != kGcmKeySize || nonce.size() != kGcmNonceSize) {
    return {{}, SystemFail(Failure("aes-gcm: key or nonce of the wrong size"))};
  }
  const CipherCtx ctx = Started(key, nonce, name, true);
  // For 10 plain bytes the buffer is 12 + 10 + 16 = 38 bytes, with the ciphertext at offset 12 and
  // the tag at 22.
  Bytes out(kGcmNonceSize + plain.size() + kGcmTagSize);
  std::copy(nonce.begin(), nonce.end(), out.begin());
  std::uint8_t* body = out.data() + kGcmNonceSize;
  int written = 0;
  int last = 0;
  // The tag is fetched only after the final step and lands right after the ciphertext, since GCM
  // output is exactly as long as its input.
  const bool ok = ctx &&
                  EVP_CipherUpdate(ctx.get(), body, &written, plain.data(), static_cast<int>(plain.size())) == 1 &&
                  EVP_CipherFinal_ex(ctx.get(), body + written, &last) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagSize),
                                      body + plain.size()) == 1;
  if (!ok) return {{}, SystemFail(crypto::OpenSslFailure("aes-gcm failed"))};
  return {std::move(out), Success()};
}

ValueWithError<SecureBytes> OpenGCM(ByteView sealed, ByteView key, std::string_view name) {
  if (key.size() != kGcmKeySize) return {{}, SystemFail(Failure("aes-gcm: key of the wrong size"))};
  // Fewer than 28 bytes cannot hold a nonce and a tag, so such input counts as damaged, not as a
  // system failure.
  if (sealed.size() < kGcmNonceSize + kGcmTagSize) return {{}, Damaged(name)};
  const ByteView nonce = sealed.first(kGcmNonceSize);
  const ByteView body = sealed.subspan(kGcmNonceSize, sealed.size() - kGcmNonceSize - kGcmTagSize);
  // Copied into a mutable buffer because the tag control takes a non-const pointer.
  Bytes tag = ToBytes(sealed.last(kGcmTagSize));
  const CipherCtx ctx = Started(key, nonce, name, false);
  if (!ctx) return {{}, SystemFail(crypto::OpenSslFailure("aes-gcm failed"))};
  SecureBytes plain(body.size());
  int written = 0;
  int last = 0;
  if (EVP_CipherUpdate(ctx.get(), plain.data(), &written, body.data(), static_cast<int>(body.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagSize), tag.data()) != 1) {
    return {{}, SystemFail(crypto::OpenSslFailure("aes-gcm failed"))};
  }
  // Only here is the tag checked; a changed ciphertext, nonce or name returns damaged and the
  // deciphered bytes are dropped.
  if (EVP_CipherFinal_ex(ctx.get(), plain.data() + written, &last) != 1) return {{}, Damaged(name)};
  return {std::move(plain), Success()};
}

}  // namespace keystore::sealing
