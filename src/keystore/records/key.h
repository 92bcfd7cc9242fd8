#pragma once
// Key: 32 bytes, wiped when released; KeyPair: public then private key.
#include <array>
#include <cstdint>
#include <string>

#include "keystore/common/bytes.h"
#include "support/hex.h"

namespace keystore {

struct Key {
  std::array<std::uint8_t, 32> bytes{};

  Key() = default;
  explicit Key(ByteView from);  // the first 32 bytes; zero-filled when shorter
  Key(const Key&) = default;
  Key& operator=(const Key&) = default;
  ~Key() { Wipe(bytes.data(), bytes.size()); }

  // 64 lower-case hexadecimal characters.
  std::string String() const { return support::Hex(bytes); }
  friend bool operator==(const Key&, const Key&) = default;
};

struct KeyPair {
  Key PublicKey;
  Key PrivateKey;

  const Key& GetPublicKey() const { return PublicKey; }
  const Key& GetPrivateKey() const { return PrivateKey; }
};

}  // namespace keystore
