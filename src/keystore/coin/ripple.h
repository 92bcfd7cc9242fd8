#pragma once
// XRP Ledger account addresses.
#include "keystore/common/bytes.h"
#include "keystore/common/failure.h"

namespace keystore::coin {

// Base58 in the Ripple alphabet of 0x00, Hash160(key) and the checksum, as text.
Outcome<Bytes> RippleAddress(ByteView publicKey);

}  // namespace keystore::coin
