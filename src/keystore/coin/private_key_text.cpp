#include "keystore/coin/private_key_text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "keystore/encoding/base58.h"

namespace keystore::coin {
namespace {

enum class PrkText { None, Base58, Hex };

constexpr std::array<std::string_view, 9> kBase58Coins = {
    "BTC", "BTC_NativeSegWit", "BTC_NestedSegWit", "BTC_Taproot", "LTC", "LTC_NestedSegWit", "DOGE", "BCH", "SOL"};
constexpr std::array<std::string_view, 9> kHexCoins = {"ETH", "ETC", "BNB", "AVAX", "MATIC",
                                                       "TRX", "XRP", "FIL", "QVZ"};

PrkText TextOf(std::string_view coinName) {
  if (std::ranges::find(kBase58Coins, coinName) != kBase58Coins.end()) return PrkText::Base58;
  if (std::ranges::find(kHexCoins, coinName) != kHexCoins.end()) return PrkText::Hex;
  return PrkText::None;
}

// Moves a text into secret storage and wipes the original.
SecretText Secret(std::string&& text) {
  SecretText secret(text);
  Wipe(text.data(), text.size());
  return secret;
}

// Decoded bytes moved into secret storage, the originals wiped.
Outcome<SecureBytes> Secret(std::optional<Bytes> bytes, std::string_view form) {
  if (!bytes) return {{}, Failure("private key is not " + std::string(form) + " text")};
  SecureBytes secret = ToSecure(*bytes);
  Wipe(bytes->data(), bytes->size());
  return {std::move(secret), {}};
}

}  // namespace

SecretText CoinTypeAddressPrkBytesToString(ByteView privateKey, std::string_view coinName) {
  switch (TextOf(coinName)) {
    case PrkText::Base58:
      return Secret(encoding::Base58Encode(privateKey));
    case PrkText::Hex: {
      SecretText text("0x");
      text.append(SecretHex(privateKey).view());
      return text;
    }
    case PrkText::None:
      break;
  }
  return {};
}

Outcome<SecureBytes> CoinTypeAddressPrkStringToBytes(std::string_view text, std::string_view coinName) {
  switch (TextOf(coinName)) {
    case PrkText::Base58:
      return Secret(encoding::Base58Decode(text), "Base58");
    case PrkText::Hex: {
      if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
      SecretText digits(text.size() % 2 == 1 ? "0" : "");
      digits.append(text);
      return Secret(FromHex(digits.view()), "hexadecimal");
    }
    case PrkText::None:
      break;
  }
  return {{}, Failure(std::string(ErrPrkTextNotImplemented))};
}

}  // namespace keystore::coin
