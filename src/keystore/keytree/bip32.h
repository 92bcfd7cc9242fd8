#pragma once
// BIP-32 private key derivation over secp256k1 (libsecp256k1).
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"

namespace keystore::keytree {

// The hardened bit of a child number, the one copy of it in the key store.
inline constexpr std::uint32_t FirstHardenedChild = 0x80000000;
// n' of a path: the child number n with the hardened bit.
constexpr std::uint32_t Hardened(std::uint32_t n) { return n | FirstHardenedChild; }
// The failure of a key that BIP-32 rejects (out of range or zero).
inline constexpr std::string_view ErrInvalidKey = "invalid BIP-32 key";

using CompressedPublicKey = std::array<std::uint8_t, 33>;

class ExtendedKey {
 public:
  std::array<std::uint8_t, 32> privateKey{};
  std::array<std::uint8_t, 32> chainCode{};
  std::uint8_t depth = 0;
  std::uint32_t parentFingerprint = 0;
  std::uint32_t childNumber = 0;

  ExtendedKey() = default;
  ExtendedKey(const ExtendedKey&) = default;
  ExtendedKey& operator=(const ExtendedKey&) = default;
  ~ExtendedKey();

  ValueWithFailure<CompressedPublicKey> PublicKey() const;
  // The private child; numbers from FirstHardenedChild on give hardened children.
  ValueWithFailure<ExtendedKey> NewChildKey(std::uint32_t number) const;

  friend bool operator==(const ExtendedKey&, const ExtendedKey&) = default;
};

ValueWithFailure<ExtendedKey> NewMasterKey(ByteView seed);

// "m", "m/44'/0'/0'/0/0": the child numbers of the path (an apostrophe marks a
// hardened step).
ValueWithFailure<std::vector<std::uint32_t>> ParsePath(std::string_view path);
ValueWithFailure<ExtendedKey> DerivePath(const ExtendedKey& master, std::span<const std::uint32_t> numbers);

}  // namespace keystore::keytree
