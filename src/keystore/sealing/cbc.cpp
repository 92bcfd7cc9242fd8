/*
 * AES-CBC sealing with PKCS#7 padding done here rather than by OpenSSL. EncryptCBC checks the key
 * and IV, pads to whole 16-byte blocks and runs the cipher with OpenSSL's padding off. DecryptCBC
 * checks sizes, deciphers, then strips the padding by the last byte's value. The cipher is picked
 * by key length: 16, 24 or 32 bytes choose AES-128, -192 or -256.
 */
#include "keystore/sealing/cbc.h"

#include <openssl/evp.h>

#include <memory>
#include <string>

#include "keystore/crypto/openssl_failure.h"

namespace keystore::sealing {
namespace {

constexpr std::size_t kBlockSize = 16;

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

const EVP_CIPHER* CipherForKey(std::size_t keySize) {
  switch (keySize) {
    case 16: return EVP_aes_128_cbc();
    case 24: return EVP_aes_192_cbc();
    case 32: return EVP_aes_256_cbc();
    default: return nullptr;
  }
}

ERROR CheckKeyAndIv(ByteView key, ByteView iv) {
  // The IV is checked before the key, so a bad IV wins even when the key is also the wrong size.
  if (iv.size() != kBlockSize) return Fail(ERROR_code_salt_size_too_small);
  if (CipherForKey(key.size()) == nullptr) {
    return SystemFail(Failure("crypto/aes: invalid key size " + std::to_string(key.size())));
  }
  return Success();
}

// Runs whole blocks through AES-CBC, without padding of its own.
template <class Out>
ValueWithError<Out> RunCbc(ByteView input, ByteView key, ByteView iv, bool encrypt) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  Out output(input.size());
  int written = 0;
  int last = 0;
  // Padding is off because the input is already whole blocks, so the output sized to the input is
  // enough.
  const bool ok = ctx && EVP_CipherInit_ex(ctx.get(), CipherForKey(key.size()), nullptr, key.data(), iv.data(),
                                           encrypt ? 1 : 0) == 1 &&
                  EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
                  EVP_CipherUpdate(ctx.get(), output.data(), &written, input.data(),
                                   static_cast<int>(input.size())) == 1 &&
                  EVP_CipherFinal_ex(ctx.get(), output.data() + written, &last) == 1;
  if (!ok) return {{}, SystemFail(crypto::OpenSslFailure("aes-cbc failed"))};
  return {std::move(output), Success()};
}

}  // namespace

SecureBytes PKCS7Padding(ByteView ciphertext, std::size_t blockSize) {
  // Always adds at least one byte: 20 bytes with blockSize 16 gives n = 16 - 4 = 12, and 32 bytes
  // gives a full block of sixteen bytes of value 16.
  const std::size_t n = blockSize - ciphertext.size() % blockSize;
  SecureBytes padded(ciphertext.begin(), ciphertext.end());
  padded.insert(padded.end(), n, static_cast<std::uint8_t>(n));
  return padded;
}

SecureBytes PKCS7UnPadding(ByteView plantText) {
  if (plantText.empty()) return {};
  const std::size_t n = plantText.back();
  // 32 bytes ending in 16 give back the first 16; a last byte larger than the size returns
  // everything unchanged.
  if (n <= plantText.size()) return ToSecure(plantText.first(plantText.size() - n));
  return ToSecure(plantText);
}

ValueWithError<Bytes> EncryptCBC(ByteView plantText, ByteView key, ByteView iv) {
  if (ERROR err = CheckKeyAndIv(key, iv); err.CheckFail()) return {{}, err};
  return RunCbc<Bytes>(PKCS7Padding(plantText, kBlockSize), key, iv, true);
}

ValueWithError<SecureBytes> DecryptCBC(ByteView ciphertext, ByteView key, ByteView iv) {
  if (ERROR err = CheckKeyAndIv(key, iv); err.CheckFail()) return {{}, err};
  // Empty or ragged input is rejected before OpenSSL sees it.
  if (ciphertext.empty() || ciphertext.size() % kBlockSize != 0) return {{}, Fail(ERROR_code_salt_size_too_small)};
  auto [plain, err] = RunCbc<SecureBytes>(ciphertext, key, iv, false);
  if (err.CheckFail()) return {{}, err};
  return {PKCS7UnPadding(plain), Success()};
}

}  // namespace keystore::sealing
