/*
 * Turns bytes into a new lower-case hex string, two characters each.
 */
#include "support/hex.h"

namespace support {

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  AppendHex(out, bytes);
  return out;
}

}  // namespace support
