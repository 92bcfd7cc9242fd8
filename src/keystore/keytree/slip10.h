#pragma once
// SLIP-0010 derivation for Ed25519: hardened children only.
#include <span>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"
#include "keystore/keytree/key_and_chain_code.h"

namespace keystore::keytree {

// The key (an Ed25519 seed) at the child numbers of a path (see ParsePath); a
// number without the hardened bit fails, Ed25519 has no public derivation.
ValueWithFailure<KeyAndChainCode> Slip10Ed25519(ByteView seed, std::span<const std::uint32_t> numbers);

}  // namespace keystore::keytree
