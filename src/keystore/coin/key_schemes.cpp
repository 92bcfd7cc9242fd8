/*
 * Maps each key scheme to secp256k1 or Ed25519 operations. From a tree scalar it builds the stored
 * private bytes and the public key, and from stored private bytes it recovers the public key. WIF
 * coins store versioned, checksummed bytes, made by WifBytes and read back by ParseWifBytes; the
 * other secp256k1 schemes store the bare scalar. The last two helpers check or expand public keys
 * for the address makers.
 */
#include "keystore/coin/key_schemes.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "keystore/crypto/curve25519.h"
#include "keystore/crypto/secp256k1.h"
#include "keystore/encoding/base58.h"

namespace keystore::coin {
namespace {

constexpr std::size_t kScalarSize = 32;
constexpr std::size_t kEd25519PrivateSize = 64;
// An uncompressed WIF is 1 + 32 + 4 = 37 bytes, and the compressed flag byte makes it 38.
constexpr std::size_t kUncompressedWifSize = 1 + kScalarSize + encoding::kChecksumSize;
constexpr std::size_t kCompressedWifSize = kUncompressedWifSize + 1;
constexpr std::uint8_t kCompressedFlag = 0x01;
// Bitcoin main and test networks, Litecoin, Dogecoin, Dash.
constexpr std::array<std::uint8_t, 5> kWifVersions = {0x80, 0xEF, 0xB0, 0x9E, 0xCC};

// Only Scalar65 asks for the 65-byte public key. Ed25519 returns before either secp256k1 call that
// uses this.
bool Compressed(KeyScheme scheme) { return scheme != KeyScheme::Scalar65; }

std::string HexByte(std::uint8_t byte) {
  std::array<char, 3> text{};
  // "%x" writes lowercase hex without a leading zero: 0x05 gives "5" and 0xAB gives "ab". Three
  // chars hold two digits and the terminator.
  std::snprintf(text.data(), text.size(), "%x", byte);
  return text.data();
}

}  // namespace

ValueWithError<KeyPairBytes> KeyPairOfScalar(const KeyForm& form, ByteView scalar) {
  if (form.scheme == KeyScheme::Ed25519) {
    auto [pair, err] = crypto::Ed25519KeyPair(scalar);
    if (err) return {{}, SystemFail(err)};
    return {{std::move(pair.privateKey), ToBytes(pair.publicKey)}, Success()};
  }
  auto [puk, pukErr] = crypto::Secp256k1PublicKey(scalar, Compressed(form.scheme));
  if (pukErr) return {{}, SystemFail(pukErr)};
  // Scalar33 and Scalar65 keep the scalar itself as the private bytes; only Wif wraps it.
  if (form.scheme != KeyScheme::Wif) return {{ToSecure(scalar), std::move(puk)}, Success()};
  auto [wif, wifErr] = WifBytes(form.wifVersion, scalar);
  if (wifErr) return {{}, SystemFail(wifErr)};
  return {{std::move(wif), std::move(puk)}, Success()};
}

ValueWithError<Bytes> PublicKeyOfPrivate(const KeyForm& form, ByteView privateKey) {
  switch (form.scheme) {
    case KeyScheme::Ed25519:
      if (privateKey.size() != kEd25519PrivateSize) return {{}, Fail(ERROR_code_seed_password_fail)};
      // The public key is the last 32 bytes, the half that follows the seed.
      return {ToBytes(privateKey.last(crypto::PublicKey32{}.size())), Success()};
    case KeyScheme::Wif: {
      auto [key, keyErr] = ParseWifBytes(privateKey);
      if (keyErr) return {{}, SystemFail(keyErr)};
      // The key is made compressed whatever the parsed flag says.
      auto [puk, err] = crypto::Secp256k1PublicKey(key.scalar, true);
      if (err) return {{}, SystemFail(err)};
      return {std::move(puk), Success()};
    }
    case KeyScheme::Scalar33:
    case KeyScheme::Scalar65:
      break;
  }
  auto [puk, err] = crypto::Secp256k1PublicKey(privateKey, Compressed(form.scheme));
  if (err) return {{}, SystemFail(err)};
  return {std::move(puk), Success()};
}

ValueWithFailure<SecureBytes> WifBytes(std::uint8_t version, ByteView scalar) {
  SecureBytes wif{version};
  wif.insert(wif.end(), scalar.begin(), scalar.end());
  // The flag is appended every time, so the result is always the 38-byte compressed form.
  wif.push_back(kCompressedFlag);
  auto [checksum, err] = encoding::Base58Checksum(wif);
  if (err) return {{}, err};
  wif.insert(wif.end(), checksum.begin(), checksum.end());
  return {std::move(wif), {}};
}

ValueWithFailure<WifKey> ParseWifBytes(ByteView wif) {
  if (wif.size() < kUncompressedWifSize) return {{}, Failure("invalid WIF length")};
  auto [matches, err] = encoding::ChecksumMatches(wif);
  if (err) return {{}, err};
  if (!matches) return {{}, Failure("checksum mismatch")};
  if (std::ranges::find(kWifVersions, wif[0]) == kWifVersions.end()) {
    return {{}, Failure("unknown version byte: " + HexByte(wif[0]))};
  }
  // The scalar is bytes 1 to 32. The key counts as compressed only at exactly 38 bytes with 0x01
  // at index 33, so a 37-byte input reads as uncompressed.
  return {{ToSecure(wif.subspan(1, kScalarSize)),
           wif.size() == kCompressedWifSize && wif[1 + kScalarSize] == kCompressedFlag},
          {}};
}

ValueWithFailure<Bytes> CheckedPublicKey(ByteView publicKey) {
  if (auto [parsed, err] = crypto::Secp256k1ParsePublicKey(publicKey, true); err) {
    return {{}, Wrapped("ParsePubKey error: ", err)};
  }
  // The parsed key is discarded, and the caller gets back the input bytes unchanged.
  return {ToBytes(publicKey), {}};
}

ValueWithFailure<Bytes> UncompressedPublicKey(ByteView publicKey) {
  if (publicKey.size() != crypto::kCompressedKeySize && publicKey.size() != crypto::kUncompressedKeySize) {
    return {{},
            Failure("pubkey must be 65 bytes (uncompressed) or 33 bytes (compressed), got " +
                    std::to_string(publicKey.size()))};
  }
  auto [full, err] = crypto::Secp256k1ParsePublicKey(publicKey, false);
  if (!err) return {std::move(full), {}};
  // Only the error's text prefix depends on whether a 33-byte or a 65-byte key failed to parse.
  return {{},
          Wrapped(publicKey.size() == crypto::kCompressedKeySize ? "parse compressed pubkey: " : "ParsePubKey error: ",
                  err)};
}

}  // namespace keystore::coin
