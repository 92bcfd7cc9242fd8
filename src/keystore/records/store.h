#pragma once
// Where a wallet (or a key store without a wallet) keeps its bytes.
#include "keystore/common/bytes.h"
#include "keystore/result/error.h"

namespace keystore {

class Store {
 public:
  virtual ~Store() = default;
  virtual ValueWithError<Bytes> Load() = 0;
  virtual ERROR Save(ByteView bytes) = 0;
};

}  // namespace keystore
