#pragma once
// XRP Ledger account addresses.
#include "keystore/common/bytes.h"
#include "keystore/common/results.h"

namespace keystore::coin {

// Base58 in the Ripple alphabet of 0x00, Hash160(key) and the checksum, as text.
ValueWithFailure<Bytes> RippleAddress(ByteView publicKey);

}  // namespace keystore::coin
