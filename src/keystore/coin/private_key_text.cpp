/*
 * Converts private key bytes to and from the text form named by the coin's table row. The custom
 * coin type uses hex, and any other coin outside the table has no text form. Plain intermediate
 * buffers are copied into secret storage and then wiped.
 */
#include "keystore/coin/private_key_text.h"

#include <optional>
#include <string>

#include "keystore/coin/coin_table.h"
#include "keystore/coin/settings.h"
#include "keystore/encoding/base58.h"
#include "support/hex.h"

namespace keystore::coin {
namespace {

// Moves a text into secret storage and wipes the original.
SecretText Secret(std::string&& text) {
  SecretText secret(text);
  // The string is wiped after the copy so the plain text does not stay in memory.
  Wipe(text.data(), text.size());
  return secret;
}

// Decoded bytes moved into secret storage, the originals wiped.
ValueWithFailure<SecureBytes> Secret(std::optional<Bytes> bytes, std::string_view form) {
  if (!bytes) return {{}, Failure("private key is not " + std::string(form) + " text")};
  SecureBytes secret = ToSecure(*bytes);
  Wipe(bytes->data(), bytes->size());
  return {std::move(secret), {}};
}

}  // namespace

PrivateKeyText PrivateKeyTextOf(std::string_view coinName) {
  if (const CoinRow* row = FindCoinRow(coinName)) return row->privateKeyText;
  // A coin outside the table gets hex only when it is named as the custom coin type.
  return coinName == GetCoinTypeCustom().name ? PrivateKeyText::Hex : PrivateKeyText::None;
}

SecretText CoinTypeAddressPrkBytesToString(ByteView privateKey, std::string_view coinName) {
  switch (PrivateKeyTextOf(coinName)) {
    case PrivateKeyText::Base58:
      return Secret(encoding::Base58Encode(privateKey));
    case PrivateKeyText::Hex: {
      SecretText text("0x");
      text.append(SecretHex(privateKey).view());
      return text;
    }
    case PrivateKeyText::None:
      break;
  }
  // A coin with no text form gets an empty text.
  return {};
}

ValueWithFailure<SecureBytes> CoinTypeAddressPrkStringToBytes(std::string_view text, std::string_view coinName) {
  switch (PrivateKeyTextOf(coinName)) {
    case PrivateKeyText::Base58:
      return Secret(encoding::Base58Decode(text), "Base58");
    case PrivateKeyText::Hex: {
      if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
      // An odd digit count gets a leading zero. For example, "0xabc" becomes "0abc" and decodes to
      // the two bytes 0x0a and 0xbc.
      SecretText digits(text.size() % 2 == 1 ? "0" : "");
      digits.append(text);
      // A failed decode gives an empty optional, which becomes the "not hexadecimal text" failure.
      return Secret(support::FromHex(digits.view()), "hexadecimal");
    }
    case PrivateKeyText::None:
      break;
  }
  return {{}, Failure(std::string(ErrPrkTextNotImplemented))};
}

}  // namespace keystore::coin
