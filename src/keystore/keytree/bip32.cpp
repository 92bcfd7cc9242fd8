/*
 * Derives hierarchical keys on secp256k1. NewMasterKey turns a seed into a key and chain code,
 * ParsePath turns a path text into child numbers, and DerivePath applies NewChildKey for each
 * number in turn. Every ExtendedKey wipes its key and chain code when destroyed, which clears the
 * intermediate keys a derivation leaves behind.
 */
#include "keystore/keytree/bip32.h"

#include <secp256k1.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>

#include "keystore/crypto/digest.h"
#include "keystore/crypto/secp256k1.h"

namespace keystore::keytree {
namespace {

constexpr std::string_view kMasterHmacKey = "Bitcoin seed";
constexpr std::size_t kMaxDepth = 255;  // the depth is one byte

void PutUint32(SecureBytes& out, std::uint32_t n) {
  // Writes the number big-endian: 0x01020304 becomes the bytes 01 02 03 04.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(n >> shift));
}

// Key and chain code from the two halves of an HMAC-SHA512 output.
ValueWithFailure<ExtendedKey> FromHmac(ByteView key, ByteView data) {
  auto [mac, err] = crypto::HmacSha512(key, data);
  if (err) return {{}, err};
  ExtendedKey out;
  // The first 32 of the 64 MAC bytes become the key and the last 32 the chain code.
  std::copy_n(mac.begin(), 32, out.privateKey.begin());
  std::copy_n(mac.begin() + 32, 32, out.chainCode.begin());
  return {out, {}};
}

}  // namespace

ExtendedKey::~ExtendedKey() {
  Wipe(privateKey.data(), privateKey.size());
  Wipe(chainCode.data(), chainCode.size());
}

ValueWithFailure<CompressedPublicKey> ExtendedKey::PublicKey() const {
  auto [key, err] = crypto::Secp256k1PublicKey(privateKey, true);
  if (err) return {{}, Failure(std::string(ErrInvalidKey))};
  ValueWithFailure<CompressedPublicKey> out;
  std::copy(key.begin(), key.end(), out.value.begin());
  return out;
}

ValueWithFailure<ExtendedKey> ExtendedKey::NewChildKey(std::uint32_t number) const {
  auto [parentPublic, err] = PublicKey();
  if (err) return {{}, err};
  SecureBytes data;
  // A hardened child hashes a zero byte, the private key and the number. A normal child hashes the
  // compressed public key and the number.
  if (number >= FirstHardenedChild) {
    data.push_back(0);
    data.insert(data.end(), privateKey.begin(), privateKey.end());
  } else {
    data.insert(data.end(), parentPublic.begin(), parentPublic.end());
  }
  PutUint32(data, number);
  auto [child, hmacErr] = FromHmac(chainCode, data);
  if (hmacErr) return {{}, hmacErr};
  // child = IL + parent (mod n); refused when IL >= n or the sum is zero.
  std::array<std::uint8_t, 32> tweak = child.privateKey;
  child.privateKey = privateKey;
  const bool valid =
      secp256k1_ec_seckey_tweak_add(crypto::Secp256k1Context(), child.privateKey.data(), tweak.data()) == 1;
  Wipe(tweak.data(), tweak.size());
  if (!valid) return {{}, Failure(std::string(ErrInvalidKey))};
  auto [id, idErr] = crypto::Hash160(parentPublic);
  if (idErr) return {{}, idErr};
  child.depth = static_cast<std::uint8_t>(depth + 1);
  // The fingerprint is the first four bytes of the Hash160, big-endian: 3a 4b 5c 6d gives
  // 0x3a4b5c6d.
  child.parentFingerprint = std::uint32_t{id[0]} << 24 | std::uint32_t{id[1]} << 16 | std::uint32_t{id[2]} << 8 | id[3];
  child.childNumber = number;
  return {child, {}};
}

ValueWithFailure<ExtendedKey> NewMasterKey(ByteView seed) {
  auto [master, err] = FromHmac(AsBytes(kMasterHmacKey), seed);
  if (err) return {{}, err};
  // The master key is refused when it is zero or not below the curve order.
  if (secp256k1_ec_seckey_verify(crypto::Secp256k1Context(), master.privateKey.data()) != 1) {
    return {{}, Failure(std::string(ErrInvalidKey))};
  }
  return {master, {}};
}

ValueWithFailure<std::vector<std::uint32_t>> ParsePath(std::string_view path) {
  const Failure invalid("invalid derivation path \"" + std::string(path) + "\"");
  // "m" alone parses to an empty list.
  if (path.empty() || path.front() != 'm') return {{}, invalid};
  path.remove_prefix(1);
  std::vector<std::uint32_t> numbers;
  while (!path.empty()) {
    if (path.front() != '/') return {{}, invalid};
    path.remove_prefix(1);
    // On the last step find returns npos, which min turns into the remaining length.
    const std::size_t end = std::min(path.find('/'), path.size());
    std::string_view step = path.substr(0, end);
    path.remove_prefix(end);
    const bool hardened = !step.empty() && step.back() == '\'';
    if (hardened) step.remove_suffix(1);
    std::uint32_t number = 0;
    const auto [rest, ec] = std::from_chars(step.data(), step.data() + step.size(), number);
    // A step must be decimal digits only and below FirstHardenedChild before the mark is applied.
    // "m/44'/0/5" gives Hardened(44), 0, 5; "m//1" fails.
    if (step.empty() || ec != std::errc() || rest != step.data() + step.size() || number >= FirstHardenedChild) {
      return {{}, invalid};
    }
    numbers.push_back(hardened ? Hardened(number) : number);
  }
  if (numbers.size() > kMaxDepth) return {{}, invalid};
  return {std::move(numbers), {}};
}

ValueWithFailure<ExtendedKey> DerivePath(const ExtendedKey& master, std::span<const std::uint32_t> numbers) {
  // An empty list returns a copy of master.
  ExtendedKey key = master;
  for (std::uint32_t number : numbers) {
    auto [child, err] = key.NewChildKey(number);
    if (err) return {{}, err};
    key = child;
  }
  return {key, {}};
}

}  // namespace keystore::keytree
