/*
 * CoinBuilder turns one coin form, form_, into the builder steps. Keys come from the form's key
 * scheme, address bytes from its address maker, and each address is wrapped with the form's text
 * form. AddressFromPrivateKey chains public key derivation into BuildAddress.
 */
#include "keystore/coin/coin_builder.h"

namespace keystore::coin {

Result<AddressAndKey> CoinBuilder::AddressFromPrivateKey(std::string_view addressPrefix, ByteView privateKey) const {
  auto [puk, err] = PublicKeyOfPrivate(form_.keys, privateKey);
  if (err.CheckFail()) return {{}, err};
  auto [address, addressErr] = BuildAddress(addressPrefix, puk);
  if (addressErr.CheckFail()) return {{}, addressErr};
  // puk is moved only after BuildAddress has finished using it.
  return {{std::move(address), std::move(puk)}, Success()};
}

// The address prefix is ignored, so the form alone fixes the address; a maker failure becomes
// SystemFail.
Result<AddressPtr> CoinBuilder::BuildAddress(std::string_view, ByteView publicKey) const {
  auto [bytes, err] = form_.makeAddress(publicKey);
  if (err) return {nullptr, SystemFail(err)};
  return {NewAddress(bytes), Success()};
}

KeyBytes CoinBuilder::BuildPukAndPrk(const keytree::ExtendedKey& key) const {
  return KeyPairOfScalar(form_.keys, key.privateKey);
}

AddressPtr CoinBuilder::NewAddress(ByteView addressBytes) const {
  return std::make_shared<CoinAddress>(form_.text, ToBytes(addressBytes));
}

}  // namespace keystore::coin
