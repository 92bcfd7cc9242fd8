/*
 * Packs the bytes into 5-bit groups through a small bit buffer, each group picking one alphabet
 * character, with zero bits filling the final group.
 */
#include "keystore/encoding/base32.h"

#include <string_view>

namespace keystore::encoding {

std::string Base32Lower(ByteView bytes) {
  constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz234567";
  std::string text;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::uint8_t byte : bytes) {
    // At most 4 bits remain unread from earlier bytes, so 12 bits hold everything still to be
    // written.
    buffer = (buffer << 8 | byte) & 0xfff;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      text += alphabet[(buffer >> bits) & 31];
    }
  }
  if (bits > 0) text += alphabet[(buffer << (5 - bits)) & 31];
  return text;
}

}  // namespace keystore::encoding
