/*
 * Implements the table coins' builder from a CoinForm. Its key form drives the key pair and the
 * public key, its address maker turns a public key into bytes, and its text form goes into each
 * OtherCoinAddress.
 */
#include "keystore/coin/generic_builder.h"

namespace keystore::coin {

ValueWithError<AddressAndKey> GenericBuilder::AddressFromPrivateKey(std::string_view addressPrefix,
                                                                    ByteView privateKey) const {
  auto [puk, err] = PublicKeyOfPrivate(form_.keys, privateKey);
  if (err.CheckFail()) return {{}, err};
  auto [address, addressErr] = BuildAddress(addressPrefix, puk);
  if (addressErr.CheckFail()) return {{}, addressErr};
  return {{std::move(address), std::move(puk)}, Success()};
}

// The prefix is ignored. A maker's Failure becomes a SystemFail error with a null address.
ValueWithError<AddressPtr> GenericBuilder::BuildAddress(std::string_view, ByteView publicKey) const {
  auto [bytes, err] = form_.makeAddress(publicKey);
  if (err) return {nullptr, SystemFail(err)};
  return {NewAddress(bytes), Success()};
}

ValueWithError<KeyPairBytes> GenericBuilder::BuildPukAndPrk(const keytree::ExtendedKey& key) const {
  return KeyPairOfScalar(form_.keys, key.privateKey);
}

AddressPtr GenericBuilder::NewAddress(ByteView addressBytes) const {
  return std::make_shared<OtherCoinAddress>(form_.text, ToBytes(addressBytes));
}

}  // namespace keystore::coin
