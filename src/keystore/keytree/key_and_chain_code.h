#pragma once
// A 32-byte key with its 32-byte chain code: what a SLIP-0010 step and an
// HKDF chain block each make of their 64 bytes.
#include "keystore/common/bytes.h"

namespace keystore::keytree {

struct KeyAndChainCode {
  SecureBytes key;
  SecureBytes chainCode;
};

// The first 32 bytes of a 64-byte block as the key, the next 32 as the chain code.
inline KeyAndChainCode SplitKeyAndChainCode(ByteView block) {
  constexpr std::size_t kHalf = 32;
  return {ToSecure(block.first(kHalf)), ToSecure(block.subspan(kHalf, kHalf))};
}

}  // namespace keystore::keytree
