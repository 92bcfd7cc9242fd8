/*
 * Creates key store address entries from the stored mnemonic. StartAddress unseals the mnemonic
 * with the seed password, requires the coin address password to equal it and derives a sealing
 * key. A keys function then derives the coin's pair, and SealedEntry builds the address and seals
 * both keys with CBC under that key and the store's salt. CreateCoinAddr appends own-coin entries
 * at the next index, while CreateAddressCoinType stores other registered coins under a name and
 * index key, picking the Solana builder by name. Both hold the key store lock through building,
 * adding and saving.
 */
#include "keystore/coin/create_address.h"

#include <limits>
#include <mutex>
#include <optional>

#include "keystore/coin/coins.h"
#include "keystore/coin/registry.h"
#include "keystore/coin/settings.h"
#include "keystore/coin/solana.h"
#include "keystore/crypto/curve25519.h"
#include "keystore/keytree/key_tree_generator.h"
#include "keystore/result/log_zero.h"
#include "keystore/sealing/cbc.h"
#include "keystore/sealing/check_hash.h"
#include "keystore/sealing/passwords.h"

namespace keystore::coin {
namespace {

using EntryResult = Result<std::unique_ptr<CoinAddressInfo>>;

// What every coin address starts from: the mnemonic and the sealing key.
struct Start {
  SecretText mnemonic;
  SecureBytes sealingKey;
};

// Where the entry sits in its tree; the key store keeps these numbers.
struct Placement {
  // Hardened purpose and type on the tree road; plain numbers on the Solana road.
  std::uint32_t purpose;
  std::uint32_t coinType;
  std::uint32_t account;
};

EntryResult Reported(const ERROR& err) {
  // Logs the failure through ReportFailure, then hands it back with no entry.
  ReportFailure(err);
  return {nullptr, err};
}

Result<Start> StartAddress(Keystore& keystore, std::string_view seedPassword, std::string_view coinAddrPassword) {
  // The mnemonic is unsealed first, so a wrong seed password fails here, and is reported, before
  // the two passwords are compared.
  auto [words, err] = sealing::exportMnemonic(keystore, seedPassword);
  if (err.CheckFail()) {
    ReportFailure(err);
    return {{}, err};
  }
  // The two passwords must hold the same bytes; a mismatch returns
  // ERROR_code_addr_password_unequal_seed_password without being reported.
  if (!ConstantTimeEqual(AsBytes(seedPassword), AsBytes(coinAddrPassword))) {
    return {{}, Fail(ERROR_code_addr_password_unequal_seed_password)};
  }
  // The sealing key depends only on the password and the store's Salt, so entries of one store
  // sealed with one password share it.
  auto [key, keyErr] = sealing::SealingKey(coinAddrPassword, keystore.Salt);
  if (keyErr) return {{}, SystemFail(keyErr)};
  return {{std::move(words), std::move(key)}, Success()};
}

// What an entry is asked for.
struct EntryRequest {
  // The keystore and builder are held by reference and the texts as views, so a request lives only
  // as long as the call that builds it.
  Keystore& keystore;
  const CoinTypeAddressFactoryInterface& builder;
  std::string_view nickname;
  std::string_view seedPassword;
  std::string_view coinAddrPassword;
  std::string_view coinName;
  std::uint32_t index;
};

// The entry of a key pair: the address of the public key, both keys sealed.
EntryResult SealedEntry(const EntryRequest& request, const Start& start, const KeyBytes& keys, Placement placement) {
  Keystore& keystore = request.keystore;
  // The address is built from the public key with the store's addrPre before any sealing, so a bad
  // key fails before encryption starts.
  auto [address, addressErr] = request.builder.BuildAddress(keystore.addrPre, keys.publicKey);
  if (addressErr.CheckFail()) return Reported(addressErr);
  // Both keys are sealed under the same key and salt, the public key as well as the private one.
  auto [sealedPuk, pukErr] = sealing::EncryptCBC(keys.publicKey, start.sealingKey, keystore.Salt);
  if (pukErr.CheckFail()) return Reported(pukErr);
  auto [sealedPrk, prkErr] = sealing::EncryptCBC(keys.privateKey, start.sealingKey, keystore.Salt);
  if (prkErr.CheckFail()) return Reported(prkErr);
  auto entry = std::make_unique<CoinAddressInfo>();
  entry->keystore = &keystore;
  entry->CoinName = std::string(request.coinName);
  entry->Purpose = placement.purpose;
  entry->CoinType = placement.coinType;
  entry->Account = placement.account;
  // Change is always 0; the account comes from the placement.
  entry->Change = kChange;
  entry->Index = request.index;
  entry->Nickname = std::string(request.nickname);
  entry->Addr = std::move(address);
  entry->CryptedPuk = std::move(sealedPuk);
  entry->CryptedPrk = std::move(sealedPrk);
  return {std::move(entry), Success()};
}

// Both roads: the mnemonic and sealing key, the coin's keys of the mnemonic,
// then the sealed entry.
template <class KeysOf>
EntryResult BuildEntry(const EntryRequest& request, Placement placement, KeysOf keysOf) {
  auto [start, err] = StartAddress(request.keystore, request.seedPassword, request.coinAddrPassword);
  // StartAddress's errors pass on unreported here; only its export failure has already been
  // reported inside it.
  if (err.CheckFail()) return {nullptr, err};
  // keysOf receives a view into start.mnemonic, so it must not keep that view past this call.
  const KeyBytes keys = keysOf(start.mnemonic.view());
  if (keys.err.CheckFail()) return Reported(keys.err);
  return SealedEntry(request, start, keys, placement);
}

// The builder and type number of a registered coin.
struct RegisteredCoin {
  BuilderPtr builder;
  std::uint32_t type = 0;
};

std::optional<RegisteredCoin> Registered(std::string_view coinName) {
  // Both the builder and the type number must be registered; a name missing either counts as
  // unregistered.
  BuilderPtr builder = GetCoinTypeFactory(coinName);
  const auto type = GetCoinTypeNumber(coinName);
  if (!builder || !type) return std::nullopt;
  return RegisteredCoin{std::move(builder), *type};
}

// Why a coin name cannot go through CreateAddressCoinType, if it cannot.
std::optional<ERROR> OwnCoinRefusal(std::string_view coinName) {
  const std::string name(coinName);
  // The two own coins are refused with a message naming CreateCoinAddr or CreateDHKey, the methods
  // that create their entries.
  if (name == GetCoinTypeCustom().name) {
    return Fail(ERROR_code_coin_type_addr_not_achieve, "创建" + name + "地址请使用CreateCoinAddr方法");
  }
  if (name == GetCoinNameCustomDH()) {
    return Fail(ERROR_code_coin_type_addr_not_achieve, "创建" + name + "地址请使用CreateDHKey方法");
  }
  return std::nullopt;
}

}  // namespace

std::string OtherAddressKey(std::string_view coinName, std::uint32_t index) {
  // Key of an entry in AddrsOther: "BTC" at index 3 is "BTC_3".
  return std::string(coinName) + "_" + std::to_string(index);
}

KeyBytes TreeCoinKeys(const CoinTypeAddressFactoryInterface& builder, std::string_view mnemonic, std::uint32_t purpose,
                      std::uint32_t coinType, std::uint32_t index) {
  auto [tree, treeErr] = keytree::NewKeyTreeGeneratorByMnemonic(mnemonic);
  if (treeErr.CheckFail()) return {{}, {}, treeErr};
  // Account 0' and change 0 are fixed; only purpose, type and index vary.
  auto indexKey = tree->GetIndexKey(purpose, coinType, kAccount, kChange, index);
  if (indexKey.err) return {{}, {}, SystemFail(indexKey.err)};
  return builder.BuildPukAndPrk(indexKey.key);
}

KeyBytes MnemonicCoinKeys(std::string_view coinName, std::string_view mnemonic, std::uint32_t index) {
  const auto coin = Registered(coinName);
  if (!coin) return {{}, {}, Fail(ERROR_code_coin_type_addr_not_achieve)};
  // Solana takes the unhardened type, Hardened(501) minus kHardened giving 501; other coins walk
  // the tree with the purpose PurposeOf gives.
  if (coinName == kSolanaName) return SolanaKeys(mnemonic, coin->type - kHardened, index);
  return TreeCoinKeys(*coin->builder, mnemonic, PurposeOf(coinName), coin->type, index);
}

EntryResult buildCoinAddrByCoinType(Keystore& keystore, const CoinTypeAddressFactoryInterface& builder,
                                    std::string_view nickname, std::string_view seedPassword,
                                    std::string_view coinAddrPassword, std::string_view coinName,
                                    std::uint32_t coinType, std::uint32_t index) {
  const std::uint32_t purpose = PurposeOf(coinName);
  // The placement records the same hardened purpose and type the tree is walked with, and account
  // 0'.
  return BuildEntry(
      {keystore, builder, nickname, seedPassword, coinAddrPassword, coinName, index}, {purpose, coinType, kAccount},
      [&](std::string_view mnemonic) { return TreeCoinKeys(builder, mnemonic, purpose, coinType, index); });
}

EntryResult buildSolCoinAddrByCoinType(Keystore& keystore, const CoinTypeAddressFactoryInterface& builder,
                                       std::string_view nickname, std::string_view seedPassword,
                                       std::string_view coinAddrPassword, std::string_view coinName,
                                       std::uint32_t coinType, std::uint32_t index) {
  // coinType must carry the hardened bit: 0x800001F5 minus 0x80000000 is 501.
  const std::uint32_t typeNumber = coinType - kHardened;
  return BuildEntry({keystore, builder, nickname, seedPassword, coinAddrPassword, coinName, index},
                    {kSolanaPurpose, typeNumber, 0}, [&](std::string_view mnemonic) {
                      KeyBytes keys = SolanaKeys(mnemonic, typeNumber, index);
                      // A successful pair whose public key is not 32 bytes is turned into
                      // ERROR_code_seed_password_fail.
                      if (keys.err.CheckSuccess() && keys.publicKey.size() != crypto::PublicKey32{}.size()) {
                        keys.err = Fail(ERROR_code_seed_password_fail);
                      }
                      return keys;
                    });
}

Result<Bytes> CreateCoinAddr(Keystore& keystore, std::string_view nickname, std::string_view seedPassword,
                             std::string_view coinAddrPassword, const SaveKeystore& save) {
  // Old-version key stores are refused before the lock is taken.
  if (keystore.Version == kKeystoreVersionOld) return {{}, Fail(ERROR_code_version_old)};
  // Held until return, so choosing the index, adding and saving run without another holder of the
  // lock in between.
  std::unique_lock guard(keystore.lock);
  const CoinAddressInfo* last = keystore.Addrs.Last();
  // An entry at the largest index leaves no next one; refusing here keeps last->Index + 1 from
  // wrapping to 0.
  if (last != nullptr && last->Index == std::numeric_limits<std::uint32_t>::max()) {
    return {{}, SystemFail(Failure("no address index left"))};
  }
  // Indexes follow the last entry: an empty list gives 0, and a last index of 4 gives 5.
  const std::uint32_t index = last == nullptr ? 0 : last->Index + 1;
  const CoinTypeCustom custom = GetCoinTypeCustom();
  const auto coin = Registered(custom.name);
  if (!coin) return {{}, Fail(ERROR_code_coin_type_addr_not_achieve)};
  auto [entry, err] = buildCoinAddrByCoinType(keystore, *coin->builder, nickname, seedPassword, coinAddrPassword,
                                              custom.name, custom.type, index);
  if (err.CheckFail()) return {{}, err};
  // The address bytes are taken before the entry is moved into the store.
  Bytes address = entry->Addr->Bytes();
  // A null result from AddAddr is returned as an existing address.
  if (keystore.AddAddr(std::move(entry)) == nullptr) return {{}, Fail(ERROR_code_address_already_exists)};
  if (ERROR saved = save(keystore); saved.CheckFail()) return {{}, saved};
  return {std::move(address), Success()};
}

Result<CoinAddressInfo*> CreateAddressCoinType(Keystore& keystore, std::string_view nickname,
                                               std::string_view seedPassword, std::string_view coinAddrPassword,
                                               std::string_view coinName, std::uint32_t addressIndex,
                                               const SaveKeystore& save) {
  if (keystore.Version == kKeystoreVersionOld) return {nullptr, Fail(ERROR_code_version_old)};
  // Own coins are refused before locking and before any lookup.
  if (auto refused = OwnCoinRefusal(coinName)) return {nullptr, *refused};
  std::unique_lock guard(keystore.lock);
  const std::string key = OtherAddressKey(coinName, addressIndex);
  // Checked under the lock that is held through Add, so two calls for one name and index cannot
  // both pass.
  if (keystore.AddrsOther.Find(key) != nullptr) return {nullptr, Fail(ERROR_code_address_already_exists)};
  const auto coin = Registered(coinName);
  if (!coin) return {nullptr, Fail(ERROR_code_coin_type_addr_not_achieve)};
  // Only the name kSolanaName picks the Solana builder; every other coin walks the tree.
  const auto build = coinName == kSolanaName ? buildSolCoinAddrByCoinType : buildCoinAddrByCoinType;
  auto [entry, err] =
      build(keystore, *coin->builder, nickname, seedPassword, coinAddrPassword, coinName, coin->type, addressIndex);
  if (err.CheckFail()) return {nullptr, err};
  // The returned pointer is the one AddrsOther.Add gives for the stored entry.
  CoinAddressInfo* added = keystore.AddrsOther.Add(key, std::move(entry));
  if (ERROR saved = save(keystore); saved.CheckFail()) return {nullptr, saved};
  return {added, Success()};
}

}  // namespace keystore::coin
