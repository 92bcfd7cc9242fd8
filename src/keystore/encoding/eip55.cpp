/*
 * Applies the EIP-55 case checksum to the hexadecimal text of an address.
 */
#include "keystore/encoding/eip55.h"

#include "keystore/encoding/keccak256.h"
#include "support/hex.h"

namespace keystore::encoding {

std::string Eip55(ByteView address20) {
  std::string digits = support::Hex(address20);
  const auto hash = Keccak256(AsBytes(digits));
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Digit i uses hash byte i / 2, taking the high nibble for even i: digit 3 reads the low
    // nibble of byte 1.
    const unsigned nibble = i % 2 == 0 ? hash[i / 2] >> 4 : hash[i / 2] & 0x0f;
    if (digits[i] >= 'a' && nibble >= 8) digits[i] = static_cast<char>(digits[i] - 'a' + 'A');
  }
  return "0x" + digits;
}

}  // namespace keystore::encoding
