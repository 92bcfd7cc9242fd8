/*
 * Builds Bitcoin-family addresses from a public key. Every maker first passes the key through
 * CheckedPublicKey. The hash-based makers take its Hash160 via KeyHash, while Taproot tweaks the
 * checked key with TaprootOutputKey. Base58Check yields raw version, hash and checksum bytes,
 * which stay unencoded except in NestedSegwitText. The SegWit and CashAddr makers return their
 * encoder's text as bytes, and failures come back in the ValueWithFailure, some wrapped with a
 * leading message.
 */
#include "keystore/coin/bitcoin.h"

#include <string>
#include <string_view>

#include "keystore/coin/key_schemes.h"
#include "keystore/crypto/digest.h"
#include "keystore/crypto/secp256k1.h"
#include "keystore/encoding/base58.h"
#include "keystore/encoding/bech32.h"
#include "keystore/encoding/cashaddr.h"

namespace keystore::coin {
namespace {

constexpr std::string_view kSegwitHrp = "bc";
constexpr std::string_view kCashAddrPrefix = "bitcoincash";
constexpr std::size_t kHashSize = 20;

// Hash160 of a checked public key.
ValueWithFailure<crypto::Digest20> KeyHash(ByteView publicKey) {
  auto [key, err] = CheckedPublicKey(publicKey);
  if (err) return {{}, err};
  return crypto::Hash160(key);
}

ValueWithFailure<Bytes> Base58Check(std::uint8_t version, ByteView hash, std::string_view what) {
  // Refuses any hash that is not 20 bytes; the 21-byte payload of version byte then hash goes to
  // WithChecksum.
  if (hash.size() != kHashSize) return {{}, Failure(std::string(what) + " must be 20 bytes")};
  Bytes payload{version};
  payload.insert(payload.end(), hash.begin(), hash.end());
  return encoding::WithChecksum(payload);
}

}  // namespace

ValueWithFailure<Bytes> P2pkhAddress(std::uint8_t version, ByteView publicKey) {
  auto [hash, err] = KeyHash(publicKey);
  if (err) return {{}, err};
  return Base58Check(version, hash, "pkHash");
}

ValueWithFailure<Bytes> NestedSegwitAddress(std::uint8_t version, ByteView publicKey) {
  auto [hash, err] = KeyHash(publicKey);
  if (err) return {{}, err};
  // The 22-byte script 0x00 0x14 followed by the key hash; its own Hash160 is what the Base58Check
  // bytes carry, not the key hash itself.
  Bytes script{0x00, static_cast<std::uint8_t>(kHashSize)};
  script.insert(script.end(), hash.begin(), hash.end());
  auto [scriptHash, scriptErr] = crypto::Hash160(script);
  if (scriptErr) return {{}, Wrapped("failed to generate nested segwit address: ", scriptErr)};
  return Base58Check(version, scriptHash, "scriptHash");
}

ValueWithFailure<Bytes> NestedSegwitText(std::uint8_t version, ByteView publicKey) {
  auto [bytes, err] = NestedSegwitAddress(version, publicKey);
  if (err) return {{}, err};
  // Same bytes as NestedSegwitAddress, but encoded to Base58 text and returned as that text's
  // bytes.
  return {ToBytes(AsBytes(encoding::Base58Encode(bytes))), {}};
}

ValueWithFailure<Bytes> NativeSegwitAddress(ByteView publicKey) {
  auto [hash, err] = KeyHash(publicKey);
  if (err) return {{}, err};
  auto [text, textErr] = encoding::SegwitAddress(kSegwitHrp, 0, hash);
  if (textErr) return {{}, Wrapped("failed to generate native segwit address: ", textErr)};
  return {ToBytes(AsBytes(text)), {}};
}

ValueWithFailure<Bytes> TaprootAddress(ByteView publicKey) {
  auto [key, err] = CheckedPublicKey(publicKey);
  if (err) return {{}, err};
  // No Hash160 here: the witness program is the output key from TaprootOutputKey, under witness
  // version 1.
  auto [output, tweakErr] = crypto::TaprootOutputKey(key);
  if (tweakErr) return {{}, tweakErr};
  auto [text, textErr] = encoding::SegwitAddress(kSegwitHrp, 1, output);
  if (textErr) return {{}, Wrapped("failed to create witness program: ", textErr)};
  return {ToBytes(AsBytes(text)), {}};
}

ValueWithFailure<Bytes> CashAddrAddress(ByteView publicKey) {
  auto [hash, err] = KeyHash(publicKey);
  if (err) return {{}, err};
  auto [text, textErr] = encoding::CashAddrEncode(kCashAddrPrefix, encoding::kCashAddrP2PKH, hash);
  if (textErr) return {{}, Wrapped("Address error: ", textErr)};
  // Drops the first 12 characters, the 11 of "bitcoincash" and the colon; the checksum in what
  // remains was still computed over the prefix.
  return {ToBytes(AsBytes(std::string_view(text).substr(kCashAddrPrefix.size() + 1))), {}};
}

}  // namespace keystore::coin
