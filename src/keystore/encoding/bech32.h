#pragma once
// Bech32 (BIP-173) and Bech32m (BIP-350), and segregated witness addresses
// built on them. Data parts are 5-bit groups.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"

namespace keystore::encoding {

// The 32 characters of 5-bit groups, shared with CashAddr.
inline constexpr std::string_view kBech32Charset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

enum class Bech32Variant { Bech32, Bech32m };

struct Bech32Text {
  std::string hrp;  // lower case
  Bytes data;       // 5-bit groups, checksum removed
  Bech32Variant variant = Bech32Variant::Bech32;
};

// Lower-case text of a human-readable part and 5-bit groups.
std::string Bech32Encode(std::string_view hrp, ByteView data, Bech32Variant variant);
// None for text that breaks a rule of the format (length, case, characters, checksum).
std::optional<Bech32Text> Bech32Decode(std::string_view text);

// Regroups bits, from `fromBits` to `toBits` wide. Without padding, leftover
// bits must be fewer than `fromBits` and zero; none otherwise.
std::optional<Bytes> ConvertBits(ByteView data, int fromBits, int toBits, bool pad);

struct WitnessProgram {
  int version = 0;
  Bytes program;
};

// The address of a witness program; checked by decoding it again.
ValueWithFailure<std::string> SegwitAddress(std::string_view hrp, int version, ByteView program);
// The program of an address of the given human-readable part.
ValueWithFailure<WitnessProgram> SegwitDecode(std::string_view hrp, std::string_view address);

}  // namespace keystore::encoding
