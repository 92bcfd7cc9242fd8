#pragma once
// CashAddr, the Bitcoin Cash address format: a prefix, a colon and 5-bit
// groups of a version byte (type and hash size) and the hash, with a 40-bit
// checksum over the prefix.
#include <cstdint>
#include <string>
#include <string_view>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"

namespace keystore::encoding {

inline constexpr std::uint8_t kCashAddrP2PKH = 0;
inline constexpr std::uint8_t kCashAddrP2SH = 1;

// "prefix:payload"; the hash must have one of the sizes the format knows
// (20, 24, 28, 32, 40, 48, 56 or 64 bytes) and the type be below 16.
ValueWithFailure<std::string> CashAddrEncode(std::string_view prefix, std::uint8_t type, ByteView hash);

}  // namespace keystore::encoding
