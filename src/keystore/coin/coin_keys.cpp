/*
 * Derives a coin's key pair from a mnemonic and index, and records where the pair sits. KeysOfCoin
 * asks the coin table for the purpose and road. The SLIP-0010 road builds an Ed25519 pair itself
 * from the BIP-39 seed, while the BIP-32 road walks the key tree and leaves the pair to the coin's
 * builder. Placed joins either result to its Placement and keeps any error. MnemonicCoinKeys looks
 * the coin up in the registry first and drops the placement.
 */
#include "keystore/coin/coin_keys.h"

#include <string>

#include "keystore/coin/coin_table.h"
#include "keystore/coin/key_schemes.h"
#include "keystore/coin/registry.h"
#include "keystore/crypto/curve25519.h"
#include "keystore/keytree/key_tree_generator.h"
#include "keystore/keytree/slip10.h"
#include "keystore/mnemonic/mnemonic.h"

namespace keystore::coin {
namespace {

ValueWithError<KeyPairBytes> TreeKeys(const CoinTypeAddressFactoryInterface& builder, std::string_view mnemonic,
                                      std::uint32_t purpose, std::uint32_t coinType, std::uint32_t index) {
  auto [tree, treeErr] = keytree::NewKeyTreeGeneratorByMnemonic(mnemonic);
  if (treeErr.CheckFail()) return {{}, treeErr};
  auto [indexKey, keyErr] = tree->GetIndexKey(purpose, coinType, kAccount, kChange, index);
  if (keyErr) return {{}, SystemFail(keyErr)};
  // The builder turns the tree node at the index into the coin's own key form.
  return builder.BuildPukAndPrk(indexKey.key);
}

// Ed25519 keys of the BIP-39 seed (no passphrase) at m/purpose'/coinType'/0'/index'.
ValueWithError<KeyPairBytes> Slip10Keys(std::string_view mnemonic, std::uint32_t purpose, std::uint32_t coinType,
                                        std::uint32_t index) {
  // The seed uses an empty passphrase, so the words and numbers alone fix the keys.
  auto [seed, seedErr] = mnemonic::Bip39Seed(mnemonic, {});
  if (seedErr) return {{}, SystemFail(seedErr)};
  // Written out and parsed, so that an index too large to harden fails as a path does.
  const std::string path =
      "m/" + std::to_string(purpose) + "'/" + std::to_string(coinType) + "'/0'/" + std::to_string(index) + "'";
  auto [numbers, pathErr] = keytree::ParsePath(path);
  if (pathErr) return {{}, SystemFail(pathErr)};
  auto [node, nodeErr] = keytree::Slip10Ed25519(seed, numbers);
  if (nodeErr) return {{}, SystemFail(nodeErr)};
  auto keys = KeyPairOfScalar({KeyScheme::Ed25519, 0}, node.key);
  // Only a successful pair is checked: an Ed25519 public key of any length other than 32 bytes is
  // turned into ERROR_code_seed_password_fail.
  if (keys.err.CheckSuccess() && keys.value.publicKey.size() != crypto::PublicKey32{}.size()) {
    keys.err = Fail(ERROR_code_seed_password_fail);
  }
  return keys;
}

// The keys with the numbers the entry records for them, the result kept.
ValueWithError<CoinKeys> Placed(ValueWithError<KeyPairBytes> made, const Placement& placement) {
  return {{std::move(made.value), placement}, std::move(made.err)};
}

// Clears the hardened bit: Hardened(501), 0x800001F5, becomes 501.
std::uint32_t Unhardened(std::uint32_t number) { return number & ~keytree::FirstHardenedChild; }

}  // namespace

ValueWithError<CoinKeys> KeysOfCoin(const CoinTypeAddressFactoryInterface& builder, std::string_view coinName,
                                    std::uint32_t coinType, std::string_view mnemonic, std::uint32_t index) {
  const std::uint32_t purpose = PurposeOf(coinName);
  switch (RoadOf(coinName)) {
    case DerivationRoad::Slip10: {
      // This road records the plain numbers and account 0, and Slip10Keys hardens them again in
      // the path text: purpose 44', type 501' and index 3 give m/44'/501'/0'/3'.
      const Placement placement{Unhardened(purpose), Unhardened(coinType), 0};
      return Placed(Slip10Keys(mnemonic, placement.purpose, placement.coinType, index), placement);
    }
    case DerivationRoad::Bip32Tree:
      break;
  }
  // The tree road, and any road value the switch does not name, walk the tree with the hardened
  // numbers and record account 0'.
  return Placed(TreeKeys(builder, mnemonic, purpose, coinType, index), {purpose, coinType, kAccount});
}

ValueWithError<KeyPairBytes> MnemonicCoinKeys(std::string_view coinName, std::string_view mnemonic,
                                              std::uint32_t index) {
  const auto coin = FindRegisteredCoin(coinName);
  if (!coin) return {{}, Fail(ERROR_code_coin_type_addr_not_achieve)};
  auto [made, err] = KeysOfCoin(*coin->builder, coinName, coin->type, mnemonic, index);
  return {std::move(made.keys), std::move(err)};
}

}  // namespace keystore::coin
