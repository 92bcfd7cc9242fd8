#pragma once
// EIP-55 mixed-case checksum text of a 20-byte Ethereum address.
#include <string>

#include "keystore/common/bytes.h"

namespace keystore::encoding {

// "0x" and 40 hexadecimal digits, a letter in upper case where the
// Keccak-256 of the lower-case digits has its nibble at 8 or above.
std::string Eip55(ByteView address20);

}  // namespace keystore::encoding
