#pragma once
// Sealing: AES-CBC with PKCS#7 padding, the IV being the key store's salt.
// No header and no tag; the password check that comes first tells a wrong key.
#include <cstddef>

#include "keystore/common/bytes.h"
#include "keystore/result/error.h"

namespace keystore::sealing {

// 40013 for an IV other than 16 bytes, 2 for a key other than 16, 24 or 32 bytes.
ValueWithError<Bytes> EncryptCBC(ByteView plantText, ByteView key, ByteView iv);
// Also 40013 for an empty ciphertext or one that is not whole blocks. The
// padding is taken off as its last byte says, unchecked: a wrong key gives
// garbage, not a failure.
ValueWithError<SecureBytes> DecryptCBC(ByteView ciphertext, ByteView key, ByteView iv);

// Appends n = blockSize - (size mod blockSize) bytes of value n (1..blockSize).
SecureBytes PKCS7Padding(ByteView ciphertext, std::size_t blockSize);
// Drops the last n bytes, n being the last byte, when there are that many.
SecureBytes PKCS7UnPadding(ByteView plantText);

}  // namespace keystore::sealing
