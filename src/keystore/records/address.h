#pragma once
// An address value: a byte string in the form of one coin type.
#include <string>

#include "keystore/common/bytes.h"

namespace keystore {

class AddressInterface {
 public:
  virtual ~AddressInterface() = default;
  virtual std::string B58String() const = 0;
  virtual keystore::Bytes Bytes() const = 0;
  virtual keystore::Bytes Data() const = 0;
  virtual std::string String() const = 0;
};

}  // namespace keystore
