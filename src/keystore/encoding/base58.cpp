/*
 * Converts between bytes and base58 text by repeated multiply-and-add on a big-endian digit
 * vector, in either direction, and builds Base58Check on the double SHA-256 of the data. The
 * number conversion drops leading zeros, so leading zero bytes and leading first-alphabet
 * characters are counted separately and carried over one for one.
 */
#include "keystore/encoding/base58.h"

#include <algorithm>

#include "keystore/crypto/digest.h"

namespace keystore::encoding {
namespace {

constexpr unsigned kBase = 58;

// Multiplies the big-endian digit string by `factor` and adds `carry`, in
// base `base`, growing it at the front as needed.
void MultiplyAdd(std::vector<std::uint8_t>& digits, unsigned factor, unsigned carry, unsigned base) {
  // Walks from the least significant digit so that the carry moves toward the front.
  for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
    carry += *digit * factor;
    *digit = static_cast<std::uint8_t>(carry % base);
    carry /= base;
  }
  while (carry > 0) {
    digits.insert(digits.begin(), static_cast<std::uint8_t>(carry % base));
    carry /= base;
  }
}

}  // namespace

std::string Base58Encode(ByteView bytes, std::string_view alphabet) {
  // Example: the bytes 00 3a give one zero, then 58 becomes the digits [1, 0], so the text is "1"
  // followed by "21", that is "121".
  const auto zeros =
      static_cast<std::size_t>(std::ranges::find_if(bytes, [](auto b) { return b != 0; }) - bytes.begin());
  std::vector<std::uint8_t> digits;
  for (std::uint8_t byte : bytes.subspan(zeros)) MultiplyAdd(digits, 256, byte, kBase);
  std::string text(zeros, alphabet[0]);
  for (std::uint8_t digit : digits) text += alphabet[digit];
  return text;
}

std::optional<Bytes> Base58Decode(std::string_view text, std::string_view alphabet) {
  // find_first_not_of gives npos when every character is the first one; the clamp makes "11"
  // decode to two zero bytes.
  const std::size_t ones = std::min(text.find_first_not_of(alphabet[0]), text.size());
  Bytes bytes;
  for (char c : text.substr(ones)) {
    const std::size_t digit = alphabet.find(c);
    if (digit == std::string_view::npos) return std::nullopt;
    MultiplyAdd(bytes, kBase, static_cast<unsigned>(digit), 256);
  }
  bytes.insert(bytes.begin(), ones, 0);
  return bytes;
}

ValueWithFailure<Checksum> Base58Checksum(ByteView data) {
  auto [digest, err] = crypto::DoubleSha256(data);
  if (err) return {{}, err};
  ValueWithFailure<Checksum> out;
  std::copy_n(digest.begin(), kChecksumSize, out.value.begin());
  return out;
}

ValueWithFailure<Bytes> WithChecksum(ByteView data) {
  auto [checksum, err] = Base58Checksum(data);
  if (err) return {{}, err};
  Bytes out(data.begin(), data.end());
  out.insert(out.end(), checksum.begin(), checksum.end());
  return {std::move(out), {}};
}

ValueWithFailure<bool> ChecksumMatches(ByteView bytes) {
  // Exactly four bytes are checked against the checksum of empty data.
  if (bytes.size() < kChecksumSize) return {false, {}};
  auto [checksum, err] = Base58Checksum(bytes.first(bytes.size() - kChecksumSize));
  if (err) return {false, err};
  return {std::ranges::equal(checksum, bytes.last(kChecksumSize)), {}};
}

}  // namespace keystore::encoding
