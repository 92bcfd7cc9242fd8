#pragma once
// Keccak-256 with the original Keccak padding (0x01), as Ethereum uses it;
// not SHA3-256, whose padding differs. No packaged library here offers it.
#include <array>
#include <cstdint>

#include "keystore/common/bytes.h"

namespace keystore::encoding {

std::array<std::uint8_t, 32> Keccak256(ByteView data);

}  // namespace keystore::encoding
