/*
 * Builds keys and addresses for the default coin and the key-agreement coin through the coin
 * builder interface. The default coin makes Ed25519 pairs from a tree key and hashes the public
 * key into an AddressCoin. The ShortAddress setting picks which of the two byte layouts it uses.
 * The key-agreement coin takes its pair from the key tree and builds only the long layout. Both
 * write address bytes as plain Base58 of every byte.
 */
#include "keystore/coin/default_coin.h"

#include "keystore/coin/default_coin_address.h"
#include "keystore/coin/key_schemes.h"
#include "keystore/coin/settings.h"
#include "keystore/encoding/base58.h"
#include "keystore/keytree/hkdf_chain.h"

namespace keystore::coin {
namespace {

// Turns a maker's result into the interface's result. A Failure becomes a SystemFail error with a
// null address, and bytes become an AddressCoin.
ValueWithError<AddressPtr> Wrap(ValueWithFailure<Bytes> made) {
  if (made.err) return {nullptr, SystemFail(made.err)};
  return {std::make_shared<AddressCoin>(std::move(made.value)), Success()};
}

}  // namespace

ValueWithError<AddressAndKey> DefaultCoinBuilder::AddressFromPrivateKey(std::string_view addressPrefix,
                                                                        ByteView privateKey) const {
  // The public key is read out of the 64-byte private key itself, so a key of any other length
  // fails here before any address is built.
  auto [puk, err] = PublicKeyOfPrivate({KeyScheme::Ed25519, 0}, privateKey);
  if (err.CheckFail()) return {{}, err};
  auto [address, addressErr] = BuildAddress(addressPrefix, puk);
  if (addressErr.CheckFail()) return {{}, addressErr};
  return {{std::move(address), std::move(puk)}, Success()};
}

ValueWithError<AddressPtr> DefaultCoinBuilder::BuildAddress(std::string_view addressPrefix, ByteView publicKey) const {
  // When ShortAddress is set, the 20-byte Hash160 layout of BuildAddr_old is used; otherwise the
  // 32-byte double SHA-256 layout of BuildAddr.
  return Wrap(ShortAddress() ? BuildAddr_old(addressPrefix, publicKey) : BuildAddr(addressPrefix, publicKey));
}

ValueWithError<KeyPairBytes> DefaultCoinBuilder::BuildPukAndPrk(const keytree::ExtendedKey& key) const {
  return KeyPairOfScalar({KeyScheme::Ed25519, 0}, key.privateKey);
}

std::string DefaultCoinBuilder::GetAddressStr(ByteView addressBytes) const {
  return encoding::Base58Encode(addressBytes);
}

AddressPtr DefaultCoinBuilder::NewAddress(ByteView addressBytes) const {
  return std::make_shared<AddressCoin>(ToBytes(addressBytes));
}

ValueWithError<AddressAndKey> KeyAgreementBuilder::AddressFromPrivateKey(std::string_view, ByteView) const {
  return {{}, Success()};
}

ValueWithError<AddressPtr> KeyAgreementBuilder::BuildAddress(std::string_view addressPrefix, ByteView publicKey) const {
  return Wrap(BuildAddr(addressPrefix, publicKey));
}

ValueWithError<KeyPairBytes> KeyAgreementBuilder::BuildPukAndPrk(const keytree::ExtendedKey& key) const {
  auto [pair, err] = keytree::GenerateKeyPair(key.privateKey);
  if (err.CheckFail()) return {{}, err};
  // Private bytes go to secure storage and public bytes to plain storage, in the same
  // private-then-public order that KeyPairOfScalar returns.
  return {{ToSecure(pair.PrivateKey.bytes), ToBytes(pair.PublicKey.bytes)}, Success()};
}

std::string KeyAgreementBuilder::GetAddressStr(ByteView addressBytes) const {
  return encoding::Base58Encode(addressBytes);
}

AddressPtr KeyAgreementBuilder::NewAddress(ByteView) const { return nullptr; }

}  // namespace keystore::coin
