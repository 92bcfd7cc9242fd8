#pragma once
// Lower-case hexadecimal, high half of each byte first, as every value shown
// to people or sent on is written.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace support {

inline constexpr char kHexDigits[] = "0123456789abcdef";

// Appends the hexadecimal of `bytes` to any text with append(string_view),
// so that secret texts get theirs without a plain copy.
template <class Out>
void AppendHex(Out& out, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) {
    const char pair[2] = {kHexDigits[b >> 4], kHexDigits[b & 0x0f]};
    out.append(std::string_view(pair, 2));
  }
}

std::string Hex(std::span<const std::uint8_t> bytes);

// Hexadecimal of either case; none for an odd length or a non-hex character.
std::optional<std::vector<std::uint8_t>> FromHex(std::string_view text);

}  // namespace support
