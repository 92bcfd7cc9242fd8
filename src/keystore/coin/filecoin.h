#pragma once
// Filecoin secp256k1 (protocol 1) addresses.
#include "keystore/common/bytes.h"
#include "keystore/common/results.h"

namespace keystore::coin {

// "f1" and lower-case base32 of BLAKE2b-160 of the 65-byte key followed by
// the 4-byte BLAKE2b checksum of 0x01 and that hash, as text.
ValueWithFailure<Bytes> FilecoinAddress(ByteView publicKey);

}  // namespace keystore::coin
