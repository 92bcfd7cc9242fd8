// The key store's text encodings and the coin builders' readings of key
// bytes. The first byte chooses the decoder, the second (where it needs one)
// the alphabet, the human-readable part or the coin; the rest is the input.
// A decoded text written again gives the text back (in lower case where the
// format ignores case), and encoded bytes read back to themselves.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "keystore/coin/private_key_text.h"
#include "keystore/coin/registry.h"
#include "keystore/encoding/base32.h"
#include "keystore/encoding/base58.h"
#include "keystore/encoding/bech32.h"
#include "keystore/encoding/cashaddr.h"
#include "keystore/encoding/eip55.h"
#include "keystore/encoding/keccak256.h"
#include "keystore/keytree/bip32.h"
#include "keystore/runtime.h"
#include "support/hex.h"

namespace {

namespace encoding = keystore::encoding;
namespace coin = keystore::coin;
using keystore::AsBytes;
using keystore::ByteView;

// Only the ASCII letters A to Z are shifted, so any other byte, including parts of a multi-byte
// UTF-8 character, passes through unchanged whatever the locale is.
std::string Lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return out;
}

// An odd choice picks the Ripple alphabet and an even one picks the Bitcoin alphabet. Text that
// does not decode is not a finding. Text that does decode must encode back to exactly the same
// characters. The checksum check runs only to exercise it.
void Base58Text(std::uint8_t choice, std::string_view text) {
  const std::string_view alphabet = choice % 2 ? encoding::kRippleAlphabet : encoding::kBitcoinAlphabet;
  const auto bytes = encoding::Base58Decode(text, alphabet);
  if (!bytes) return;
  fuzz::Require(encoding::Base58Encode(*bytes, alphabet) == text, "Base58 text reads back to itself");
  (void)encoding::ChecksumMatches(*bytes);
}

// The round trip starts from arbitrary bytes, so any input of any length must survive encoding and
// then decoding.
void Base58Bytes(std::uint8_t choice, ByteView bytes) {
  const std::string_view alphabet = choice % 2 ? encoding::kRippleAlphabet : encoding::kBitcoinAlphabet;
  const auto back = encoding::Base58Decode(encoding::Base58Encode(bytes, alphabet), alphabet);
  fuzz::Require(back && std::ranges::equal(*back, bytes), "Base58 of bytes gives them back");
}

// The re-encoded text is compared with the lower-cased input, so mixed-case input that decodes
// does not count as a finding.
void Bech32Text(std::string_view text) {
  const auto decoded = encoding::Bech32Decode(text);
  if (!decoded) return;
  fuzz::Require(encoding::Bech32Encode(decoded->hrp, decoded->data, decoded->variant) == Lower(text),
                "Bech32 text reads back to itself");
}

// The human-readable part comes from choice % 4. For example, choice 6 picks index 2. The decoded
// version and program must rebuild the input address in lower case.
void SegwitText(std::uint8_t choice, std::string_view text) {
  constexpr std::array<std::string_view, 4> kParts = {"bc", "tb", "ltc", "bcrt"};
  const std::string_view hrp = kParts[choice % kParts.size()];
  auto [program, err] = encoding::SegwitDecode(hrp, text);
  if (err) return;
  auto [address, addressErr] = encoding::SegwitAddress(hrp, program.version, program.program);
  fuzz::Require(!addressErr && address == Lower(text), "a segwit address reads back to itself");
}

// Both widths fall in 1..8 and the top bit of choice becomes the fourth argument. For example,
// choice 43 gives from 4, to 6 and a false top bit. The result is discarded.
void Bits(std::uint8_t choice, ByteView bytes) {
  const int from = choice % 8 + 1;
  const int to = choice / 8 % 8 + 1;
  (void)encoding::ConvertBits(bytes, from, to, choice & 0x80);
}

// The first choice % 16 bytes, or fewer if the input is shorter, become the prefix. choice / 16
// (0..15) is the second argument and the remaining bytes are the payload. For example, choice 53
// gives a 5-byte prefix and 3.
void CashAddr(std::uint8_t choice, ByteView rest) {
  const std::size_t prefixSize = std::min<std::size_t>(rest.size(), choice % 16);
  const std::string_view prefix = keystore::AsText(rest.first(prefixSize));
  (void)encoding::CashAddrEncode(prefix, choice / 16, rest.subspan(prefixSize));
}

// Hex writes lower case, so accepted upper-case input is compared in lower case.
void HexText(std::string_view text) {
  const auto bytes = support::FromHex(text);
  if (!bytes) return;
  fuzz::Require(support::Hex(*bytes) == Lower(text), "hexadecimal reads back to itself");
}

// The check runs bytes to text to bytes and compares bytes only. A key text whose written form
// differs from the input therefore passes.
void PrivateKeyText(const std::string& coinName, std::string_view text) {
  auto [bytes, err] = coin::CoinTypeAddressPrkStringToBytes(text, coinName);
  if (err) return;
  const keystore::SecretText written = coin::CoinTypeAddressPrkBytesToString(bytes, coinName);
  auto [back, backErr] = coin::CoinTypeAddressPrkStringToBytes(written.view(), coinName);
  fuzz::Require(!backErr && back == bytes, "a private key's text reads back to its bytes");
}

// These calls only run the builder's readings on arbitrary bytes, and their results are discarded.
void CoinBytes(const std::string& coinName, ByteView bytes) {
  const coin::BuilderPtr builder = coin::GetCoinTypeFactory(coinName);
  (void)builder->AddressFromPrivateKey("Test", bytes);
  (void)builder->BuildAddress("Test", bytes);
  (void)builder->GetAddressStr(bytes);
  if (const coin::AddressPtr address = builder->NewAddress(bytes)) {
    (void)address->String();
    (void)address->B58String();
    (void)address->Data();
    // Only the bytes are compared; the other address forms are called without being checked.
    fuzz::Require(std::ranges::equal(address->Bytes(), bytes), "an address keeps the bytes it wraps");
  }
}

void Digests(ByteView bytes) {
  (void)encoding::Keccak256(bytes);
  (void)encoding::Base32Lower(bytes);
  // Eip55 is given exactly the first 20 bytes, and only when the input has that many.
  if (bytes.size() >= 20) (void)encoding::Eip55(bytes.first(20));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The runtime is built once, before the first input, and lives for every later run.
  static const keystore::Runtime runtime;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Inputs shorter than two bytes are skipped because the first two bytes choose the case and its
  // variant.
  if (size < 2) return 0;
  // The coin names are read once and reused for every input.
  static const std::vector<std::string> coins = coin::RegisteredCoinNames();
  const std::uint8_t choice = data[1];
  const ByteView bytes(data + 2, size - 2);
  const std::string_view text = keystore::AsText(bytes);
  // The first byte picks one of 11 cases; for example, 25 % 11 = 3 runs SegwitText.
  switch (data[0] % 11) {
    case 0:
      Base58Text(choice, text);
      break;
    case 1:
      Base58Bytes(choice, bytes);
      break;
    case 2:
      Bech32Text(text);
      break;
    case 3:
      SegwitText(choice, text);
      break;
    case 4:
      Bits(choice, bytes);
      break;
    case 5:
      CashAddr(choice, bytes);
      break;
    case 6:
      HexText(text);
      break;
    case 7:
      PrivateKeyText(coins[choice % coins.size()], text);
      break;
    case 8:
      CoinBytes(coins[choice % coins.size()], bytes);
      break;
    case 9:
      Digests(bytes);
      break;
    case 10:
      (void)keystore::keytree::ParsePath(text);
      break;
  }
  return 0;
}
