#pragma once
// Text forms of a coin's private key bytes: Base58 (the usual WIF text) for
// the Bitcoin family and Solana, "0x" and hexadecimal for the others. Each
// coin's form is in its row of the coin table.
#include <string_view>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"

namespace keystore::coin {

inline constexpr std::string_view ErrPrkTextNotImplemented = "PrkStringToBytes 未找到实现";

enum class PrivateKeyText {
  None,    // the coin has no text form
  Base58,  // Base58 of the bytes
  Hex,     // "0x" and lower-case hexadecimal
};

// The form of a coin name: its row's; hexadecimal for the default coin; none
// for the key-agreement coin and for unknown names.
PrivateKeyText PrivateKeyTextOf(std::string_view coinName);

// Empty text for a coin without a text form.
SecretText CoinTypeAddressPrkBytesToString(ByteView privateKey, std::string_view coinName);
// Hexadecimal may start with "0x" or "0X" and have an odd number of digits.
// Fails for a coin without a text form and for text that is not of the form.
ValueWithFailure<SecureBytes> CoinTypeAddressPrkStringToBytes(std::string_view text, std::string_view coinName);

}  // namespace keystore::coin
