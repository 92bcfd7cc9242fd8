#pragma once
// The interface of a coin type's builder: a stateless pair of steps, from a
// tree key to the coin's key pair and from a public key to the coin's address.
#include <memory>
#include <string>
#include <string_view>

#include "keystore/common/bytes.h"
#include "keystore/keytree/bip32.h"
#include "keystore/records/address.h"
#include "keystore/result/error.h"

namespace keystore::coin {

using AddressPtr = std::shared_ptr<const AddressInterface>;

struct AddressAndKey {
  AddressPtr address;
  Bytes publicKey;
};

// The coin's key pair: private key bytes first.
struct KeyPairBytes {
  SecureBytes privateKey;
  Bytes publicKey;
};

class CoinTypeAddressFactoryInterface {
 public:
  virtual ~CoinTypeAddressFactoryInterface() = default;
  // The address of private key bytes in the form BuildPukAndPrk makes them.
  virtual ValueWithError<AddressAndKey> AddressFromPrivateKey(std::string_view addressPrefix,
                                                              ByteView privateKey) const = 0;
  virtual ValueWithError<AddressPtr> BuildAddress(std::string_view addressPrefix, ByteView publicKey) const = 0;
  virtual ValueWithError<KeyPairBytes> BuildPukAndPrk(const keytree::ExtendedKey& key) const = 0;
  virtual std::string GetAddressStr(ByteView addressBytes) const = 0;
  // The bytes wrapped as they are, unchecked.
  virtual AddressPtr NewAddress(ByteView addressBytes) const = 0;
};

using BuilderPtr = std::shared_ptr<const CoinTypeAddressFactoryInterface>;

}  // namespace keystore::coin
