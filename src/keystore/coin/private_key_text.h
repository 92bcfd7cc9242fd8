#pragma once
// Text forms of a coin's private key bytes: Base58 (the usual WIF text) for
// the Bitcoin family and Solana, "0x" and hexadecimal for the others.
#include <string_view>

#include "keystore/common/bytes.h"
#include "keystore/common/failure.h"

namespace keystore::coin {

inline constexpr std::string_view ErrPrkTextNotImplemented = "PrkStringToBytes 未找到实现";

// Empty text for a coin without a text form.
SecretText CoinTypeAddressPrkBytesToString(ByteView privateKey, std::string_view coinName);
// Hexadecimal may start with "0x" or "0X" and have an odd number of digits.
// Fails for a coin without a text form and for text that is not of the form.
Outcome<SecureBytes> CoinTypeAddressPrkStringToBytes(std::string_view text, std::string_view coinName);

}  // namespace keystore::coin
