#pragma once
// The builder of every coin but the default and the key-agreement one: a key
// scheme, an address maker and a text form.
#include "keystore/coin/builder_interface.h"
#include "keystore/coin/key_schemes.h"
#include "keystore/coin/other_coin_address.h"

namespace keystore::coin {

// The address bytes of a public key; a failure's text becomes code 2.
using AddressMaker = ValueWithFailure<Bytes> (*)(ByteView publicKey);

struct CoinForm {
  KeyForm keys;
  AddressMaker makeAddress = nullptr;
  TextForm text = TextForm::Base58;
};

class GenericBuilder final : public CoinTypeAddressFactoryInterface {
 public:
  explicit GenericBuilder(CoinForm form) : form_(form) {}

  ValueWithError<AddressAndKey> AddressFromPrivateKey(std::string_view addressPrefix,
                                                      ByteView privateKey) const override;
  // The prefix is the default coin's; other coins have none.
  ValueWithError<AddressPtr> BuildAddress(std::string_view addressPrefix, ByteView publicKey) const override;
  ValueWithError<KeyPairBytes> BuildPukAndPrk(const keytree::ExtendedKey& key) const override;
  std::string GetAddressStr(ByteView addressBytes) const override { return AddressText(form_.text, addressBytes); }
  AddressPtr NewAddress(ByteView addressBytes) const override;

 private:
  CoinForm form_;
};

}  // namespace keystore::coin
