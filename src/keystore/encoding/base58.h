#pragma once
// Base58 with big-number conversion: each leading zero byte is written as the
// alphabet's first character, and empty input gives empty text. Base58Check
// bytes are the data followed by the first 4 bytes of its double SHA-256.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"

namespace keystore::encoding {

inline constexpr std::string_view kBitcoinAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
inline constexpr std::string_view kRippleAlphabet = "rpshnaf39wBUDNEGHJKLM4PQRST7VWXYZ2bcdeCg65jkm8oFqi1tuvAxyz";
inline constexpr std::size_t kChecksumSize = 4;

std::string Base58Encode(ByteView bytes, std::string_view alphabet = kBitcoinAlphabet);
// None for a character outside the alphabet.
std::optional<Bytes> Base58Decode(std::string_view text, std::string_view alphabet = kBitcoinAlphabet);

using Checksum = std::array<std::uint8_t, kChecksumSize>;

// The first 4 bytes of the double SHA-256 of the data.
ValueWithFailure<Checksum> Base58Checksum(ByteView data);
// The data with its checksum appended.
ValueWithFailure<Bytes> WithChecksum(ByteView data);
// True when the last 4 bytes are the checksum of the rest.
ValueWithFailure<bool> ChecksumMatches(ByteView bytes);

}  // namespace keystore::encoding
