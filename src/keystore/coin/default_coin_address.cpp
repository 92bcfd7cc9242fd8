/*
 * Lays out the default coin's address bytes and reads them back. The two builders hash the public
 * key differently but share Assemble, so both give prefix, hash, four checksum bytes and a
 * trailing prefix-length byte. AddressCoin reads the prefix length from that last byte and slices
 * the prefix, hash and checksum back out. A prefix over 255 bytes is refused because its length
 * must fit that one byte.
 */
#include "keystore/coin/default_coin_address.h"

#include <optional>

#include "keystore/crypto/digest.h"
#include "keystore/encoding/base58.h"

namespace keystore::coin {
namespace {

// Address bytes around a hash: prefix, hash, 4 checksum bytes, prefix length.
Bytes Assemble(std::string_view prefix, ByteView hash, ByteView checksumDigest) {
  Bytes out(prefix.begin(), prefix.end());
  out.insert(out.end(), hash.begin(), hash.end());
  // Only the first kChecksumSize bytes of the digest are taken, so the checksum digest must be at
  // least that long.
  out.insert(out.end(), checksumDigest.begin(), checksumDigest.begin() + encoding::kChecksumSize);
  out.push_back(static_cast<std::uint8_t>(prefix.size()));
  return out;
}

Bytes Joined(std::string_view prefix, ByteView hash) {
  Bytes out(prefix.begin(), prefix.end());
  out.insert(out.end(), hash.begin(), hash.end());
  return out;
}

Failure PrefixRule(std::string_view prefix) {
  if (prefix.size() > kMaxPrefixSize) return Failure("address prefix must be at most 255 bytes");
  return {};
}

constexpr std::size_t kTail = encoding::kChecksumSize + 1;

}  // namespace

std::optional<std::size_t> AddressCoin::PrefixSize() const {
  // The last byte counts as a prefix length only when it is smaller than the whole size. For
  // example, 27 bytes ending in 2 give a prefix of 2, while a last byte of 27 or more gives none.
  if (bytes_.empty() || bytes_.back() >= bytes_.size()) return std::nullopt;
  return bytes_.back();
}

std::string AddressCoin::String() const {
  if (bytes_.empty()) return {};
  const auto size = PrefixSize();
  // Bytes of no known shape are still shown, whole.
  if (!size) return encoding::Base58Encode(bytes_);
  const ByteView all(bytes_);
  // For prefix "ab" and a 20-byte hash, 27 bytes in all, the middle span starts at index 2 and
  // holds 27-2-1 = 24 bytes of hash and checksum; the length byte is encoded on its own.
  return std::string(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(*size)) +
         encoding::Base58Encode(all.subspan(*size, all.size() - *size - 1)) + encoding::Base58Encode(all.last(1));
}

keystore::Bytes AddressCoin::Data() const {
  const auto size = PrefixSize();
  // There must be room for the prefix and the 5 tail bytes. A 1-byte value {0} has prefix size 0
  // but fails this test and gives empty.
  if (!size || bytes_.size() < *size + kTail) return {};
  return keystore::Bytes(bytes_.begin() + static_cast<std::ptrdiff_t>(*size),
                         bytes_.end() - static_cast<std::ptrdiff_t>(kTail));
}

std::string AddressCoin::GetPre() const {
  const auto size = PrefixSize();
  if (!size) return {};
  return std::string(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(*size));
}

ValueWithFailure<Bytes> BuildAddr_old(std::string_view prefix, ByteView publicKey) {
  if (Failure err = PrefixRule(prefix)) return {{}, err};
  auto [hash, hashErr] = crypto::Hash160(publicKey);
  if (hashErr) return {{}, hashErr};
  // In the short form the checksum covers the prefix and the hash, not the key itself.
  auto [check, checkErr] = crypto::DoubleSha256(Joined(prefix, hash));
  if (checkErr) return {{}, checkErr};
  return {Assemble(prefix, hash, check), {}};
}

ValueWithFailure<Bytes> BuildAddr(std::string_view prefix, ByteView publicKey) {
  if (Failure err = PrefixRule(prefix)) return {{}, err};
  auto [hash, hashErr] = crypto::DoubleSha256(publicKey);
  if (hashErr) return {{}, hashErr};
  auto [ripe, ripeErr] = crypto::Ripemd160(Joined(prefix, hash));
  if (ripeErr) return {{}, ripeErr};
  auto [check, checkErr] = crypto::Sha256(ripe);
  if (checkErr) return {{}, checkErr};
  return {Assemble(prefix, hash, check), {}};
}

}  // namespace keystore::coin
