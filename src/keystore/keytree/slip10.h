#pragma once
// SLIP-0010 derivation for Ed25519: hardened children only.
#include <span>

#include "keystore/common/bytes.h"
#include "keystore/common/failure.h"

namespace keystore::keytree {

struct Slip10Key {
  SecureBytes key;        // 32 bytes: the Ed25519 seed
  SecureBytes chainCode;  // 32 bytes
  Failure err;
};

// The key at the child numbers of a path (see ParsePath); a number without
// the hardened bit fails, Ed25519 has no public derivation.
Slip10Key Slip10Ed25519(ByteView seed, std::span<const std::uint32_t> numbers);

}  // namespace keystore::keytree
