/*
 * Renders a table coin's address bytes as text, in the form that the coin names.
 */
#include "keystore/coin/other_coin_address.h"

#include <algorithm>

#include "keystore/encoding/base58.h"
#include "keystore/encoding/eip55.h"

namespace keystore::coin {
namespace {

constexpr std::size_t kEthAddressSize = 20;

// The last 20 bytes, zero-padded on the left when fewer.
Bytes Last20(ByteView bytes) {
  // For example, 32 input bytes keep their last 20, and 5 bytes land after 15 zeros.
  Bytes out(kEthAddressSize, 0);
  const std::size_t kept = std::min(bytes.size(), kEthAddressSize);
  std::copy(bytes.end() - static_cast<std::ptrdiff_t>(kept), bytes.end(),
            out.end() - static_cast<std::ptrdiff_t>(kept));
  return out;
}

}  // namespace

std::string AddressText(TextForm form, ByteView bytes) {
  switch (form) {
    case TextForm::Base58:
      return encoding::Base58Encode(bytes);
    case TextForm::Eip55:
      return encoding::Eip55(Last20(bytes));
    case TextForm::Text:
      break;
  }
  // In Text form the bytes are copied out unchanged as characters.
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace keystore::coin
