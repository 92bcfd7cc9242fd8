#pragma once
// Builders of the system's own coin types: the default coin (Ed25519 keys,
// short or long AddressCoin by the ShortAddress setting) and the
// key-agreement coin (X25519 keys, long AddressCoin).
#include "keystore/coin/builder_interface.h"

namespace keystore::coin {

class DefaultCoinBuilder final : public CoinTypeAddressFactoryInterface {
 public:
  // Code 40003 for private key bytes other than 64.
  ValueWithError<AddressAndKey> AddressFromPrivateKey(std::string_view addressPrefix,
                                                      ByteView privateKey) const override;
  ValueWithError<AddressPtr> BuildAddress(std::string_view addressPrefix, ByteView publicKey) const override;
  ValueWithError<KeyPairBytes> BuildPukAndPrk(const keytree::ExtendedKey& key) const override;
  // Base58 of all the bytes, prefix included.
  std::string GetAddressStr(ByteView addressBytes) const override;
  AddressPtr NewAddress(ByteView addressBytes) const override;
};

class KeyAgreementBuilder final : public CoinTypeAddressFactoryInterface {
 public:
  // No address and no key: a key-agreement key has no address of its own.
  ValueWithError<AddressAndKey> AddressFromPrivateKey(std::string_view addressPrefix,
                                                      ByteView privateKey) const override;
  ValueWithError<AddressPtr> BuildAddress(std::string_view addressPrefix, ByteView publicKey) const override;
  ValueWithError<KeyPairBytes> BuildPukAndPrk(const keytree::ExtendedKey& key) const override;
  std::string GetAddressStr(ByteView addressBytes) const override;
  // None: an entry read back from a file has no address.
  AddressPtr NewAddress(ByteView addressBytes) const override;
};

}  // namespace keystore::coin
