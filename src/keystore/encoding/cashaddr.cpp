/*
 * Builds a CashAddr string. A version byte of the type and the hash-size index goes before the
 * hash, and the whole is regrouped into 5-bit groups. A 40-bit checksum over the prefix and those
 * groups is then appended as eight more groups.
 */
#include "keystore/encoding/cashaddr.h"

#include <algorithm>
#include <array>

#include "keystore/encoding/bech32.h"

namespace keystore::encoding {
namespace {

constexpr std::size_t kChecksumGroups = 8;
constexpr std::array<std::size_t, 8> kHashSizes = {20, 24, 28, 32, 40, 48, 56, 64};

std::uint64_t Polymod(ByteView values) {
  constexpr std::array<std::uint64_t, 5> generator = {0x98f2bc8e61, 0x79b76d99e2, 0xf33e5fb3c4, 0xae2eabe2a8,
                                                      0x1e4f43e470};
  std::uint64_t c = 1;
  for (std::uint8_t value : values) {
    // The state keeps 40 bits; its top 5 bits pick the generator words that are folded back in.
    const std::uint64_t top = c >> 35;
    c = (c & 0x07ffffffff) << 5 ^ value;
    for (int i = 0; i < 5; ++i) {
      if ((top >> i) & 1) c ^= generator[i];
    }
  }
  return c ^ 1;
}

}  // namespace

ValueWithFailure<std::string> CashAddrEncode(std::string_view prefix, std::uint8_t type, ByteView hash) {
  const auto sizeCode = std::ranges::find(kHashSizes, hash.size());
  if (sizeCode == kHashSizes.end() || type > 15) return {{}, Failure("cashaddr: unsupported type or hash size")};
  // Example: type 1 with a 32-byte hash (size index 3) gives 1 << 3 | 3 = 11.
  Bytes payload{static_cast<std::uint8_t>(type << 3 | (sizeCode - kHashSizes.begin()))};
  payload.insert(payload.end(), hash.begin(), hash.end());
  // A 20-byte hash makes a 21-byte payload, which is 168 bits and gives 34 groups, the last
  // holding 2 zero fill bits.
  Bytes groups = ConvertBits(payload, 8, 5, true).value();
  // The checksum covers the low 5 bits of each prefix character, a zero, the
  // payload and eight zero groups.
  Bytes input;
  for (char c : prefix) input.push_back(static_cast<std::uint8_t>(c) & 31);
  input.push_back(0);
  input.insert(input.end(), groups.begin(), groups.end());
  input.insert(input.end(), kChecksumGroups, 0);
  const std::uint64_t mod = Polymod(input);
  for (std::size_t i = 0; i < kChecksumGroups; ++i) {
    // Groups go out high first, with i = 0 taking bits 35 to 39.
    groups.push_back(static_cast<std::uint8_t>((mod >> (5 * (7 - i))) & 31));
  }
  std::string text(prefix);
  text += ':';
  for (std::uint8_t group : groups) text += kBech32Charset[group];
  return {std::move(text), {}};
}

}  // namespace keystore::encoding
