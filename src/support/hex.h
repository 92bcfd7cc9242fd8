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

// The value of a hexadecimal digit of either case; -1 for another character.
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal of either case into a byte vector of any allocator (secret
// bytes get theirs without a plain copy); none for an odd length or a
// non-hex character.
template <class Out = std::vector<std::uint8_t>>
std::optional<Out> FromHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::optional<Out> out(std::in_place);
  out->reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out->push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return out;
}

}  // namespace support
