#pragma once
// Small helpers of the key store: random bytes, integers as bytes, the fatal stop.
#include <array>
#include <cstdint>
#include <string_view>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"

namespace keystore {

// 16 bytes from the secure random source, or its failure.
ValueWithFailure<SecureBytes> Rand16Byte();

std::array<std::uint8_t, 8> Uint64ToBytes(std::uint64_t n);              // little-endian
std::array<std::uint8_t, 8> Uint64ToBytesByBigEndian(std::uint64_t n);  // big-endian

// Stops the process at once with the message on standard error (the checks
// of the registries as they are made; everything else returns results).
[[noreturn]] void FatalStop(std::string_view message);

}  // namespace keystore
