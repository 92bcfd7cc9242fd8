#pragma once
// Where a wallet's new key stores get their randomness and how hard their
// slow check hash is. Tests fix both to compare a wallet's bytes with a
// fixture; a program that keeps its wallets only for a moment lowers the
// hash target.
#include <cstddef>
#include <functional>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"
#include "keystore/crypto/kdf.h"
#include "keystore/sealing/check_hash.h"

namespace keystore {

using RandomSource = std::function<ValueWithFailure<SecureBytes>(std::size_t size)>;

struct KeyMaking {
  RandomSource random;  // empty: the system's secure random source
  sealing::SlowHashSettings slowHash;
};

inline ValueWithFailure<SecureBytes> RandomOf(const KeyMaking& making, std::size_t size) {
  return making.random ? making.random(size) : crypto::RandomBytes(size);
}

}  // namespace keystore
