/*
 * Builds the entries of coin addresses from the key store's mnemonic. StartAddress opens the
 * sealed seed with the seed password and requires the coin address password to equal it. The
 * coin's builder then derives the key pair at the index, and SealedEntry turns that pair into an
 * entry: its address comes from the public key and both keys are sealed under the seed password's
 * key. CreateCoinAddr and CreateAddressCoinType take the key store's write lock and re-seal an
 * older key store first. They then pick or check the index, add the finished entry to Addrs or
 * AddrsOther, and save. An entry is complete before it is added, so a failed derivation or sealing
 * leaves the lists unchanged; only a failed save leaves the new entry in memory.
 */
#include "keystore/store/create_address.h"

#include <limits>
#include <mutex>

#include "keystore/coin/coin_keys.h"
#include "keystore/coin/registry.h"
#include "keystore/coin/settings.h"
#include "keystore/file/wallet_file.h"
#include "keystore/result/log_zero.h"
#include "keystore/store/passwords.h"
#include "keystore/store/reseal.h"

namespace keystore::store {
namespace {

using EntryResult = ValueWithError<std::unique_ptr<CoinAddressInfo>>;

// What every coin address starts from: the mnemonic and the key of the
// seed password, which the coin address password equals.
using Start = OpenedSeed;

// Logs the failure, then gives the caller no entry together with that same error.
EntryResult Reported(const ERROR& err) {
  ReportFailure(err);
  return {nullptr, err};
}

// The seed is opened before the passwords are compared, so a wrong seed password gives the seed
// password error even when the two passwords also differ.
ValueWithError<Start> StartAddress(Keystore& keystore, std::string_view seedPassword,
                                   std::string_view coinAddrPassword) {
  auto [opened, err] = openSeed(keystore, seedPassword);
  if (err.CheckFail()) {
    ReportFailure(err);
    return {{}, err};
  }
  if (!ConstantTimeEqual(AsBytes(seedPassword), AsBytes(coinAddrPassword))) {
    return {{}, Fail(ERROR_code_addr_password_unequal_seed_password)};
  }
  return {std::move(opened), Success()};
}

// What an entry is asked for.
struct EntryRequest {
  Keystore& keystore;
  // Used twice: KeysOfCoin derives the key pair with it, and SealedEntry asks it for the address.
  const coin::CoinTypeAddressFactoryInterface& builder;
  std::string_view nickname;
  std::string_view coinName;
  std::uint32_t index;
};

// The entry of a key pair: the address of the public key, both keys sealed.
EntryResult SealedEntry(const EntryRequest& request, const Start& start, const coin::CoinKeys& made) {
  Keystore& keystore = request.keystore;
  // The address is built from the public key with the key store's addrPre as its prefix.
  auto [address, addressErr] = request.builder.BuildAddress(keystore.addrPre, made.keys.publicKey);
  if (addressErr.CheckFail()) return Reported(addressErr);
  // Both keys are sealed under the seed password's key, each with its own name. Nothing sets a
  // check hash on this entry, so UnlockEntry later checks it against the seed password.
  auto [sealedPuk, pukErr] = SealValue(keystore, start.key, sealing::kSealedPuk, made.keys.publicKey);
  if (pukErr.CheckFail()) return Reported(pukErr);
  auto [sealedPrk, prkErr] = SealValue(keystore, start.key, sealing::kSealedPrk, made.keys.privateKey);
  if (prkErr.CheckFail()) return Reported(prkErr);
  auto entry = std::make_unique<CoinAddressInfo>();
  entry->keystore = &keystore;
  entry->CoinName = std::string(request.coinName);
  // Purpose, CoinType and Account come from the placement the keys were derived at. Change is
  // always coin::kChange, whatever the coin.
  entry->Purpose = made.placement.purpose;
  entry->CoinType = made.placement.coinType;
  entry->Account = made.placement.account;
  entry->Change = coin::kChange;
  entry->Index = request.index;
  entry->Nickname = std::string(request.nickname);
  entry->Addr = std::move(address);
  entry->CryptedPuk = std::move(sealedPuk);
  entry->CryptedPrk = std::move(sealedPrk);
  return {std::move(entry), Success()};
}

// Why a coin name cannot go through CreateAddressCoinType; success when it can.
ERROR OwnCoinRefusal(std::string_view coinName) {
  const std::string name(coinName);
  if (name == coin::GetCoinTypeCustom().name) {
    return Fail(ERROR_code_coin_type_addr_not_achieve, "创建" + name + "地址请使用CreateCoinAddr方法");
  }
  if (name == coin::GetCoinNameCustomDH()) {
    return Fail(ERROR_code_coin_type_addr_not_achieve, "创建" + name + "地址请使用CreateDHKey方法");
  }
  return Success();
}

}  // namespace

EntryResult buildCoinAddrByCoinType(Keystore& keystore, const coin::CoinTypeAddressFactoryInterface& builder,
                                    std::string_view nickname, std::string_view seedPassword,
                                    std::string_view coinAddrPassword, std::string_view coinName,
                                    std::uint32_t coinType, std::uint32_t index) {
  auto [start, err] = StartAddress(keystore, seedPassword, coinAddrPassword);
  // StartAddress has already reported any openSeed failure, so this returns without reporting it
  // again.
  if (err.CheckFail()) return {nullptr, err};
  // Derives the key pair from the mnemonic words at this index.
  auto [made, keysErr] = coin::KeysOfCoin(builder, coinName, coinType, start.mnemonic.view(), index);
  if (keysErr.CheckFail()) return Reported(keysErr);
  return SealedEntry({keystore, builder, nickname, coinName, index}, start, made);
}

ValueWithError<Bytes> CreateCoinAddr(Keystore& keystore, std::string_view nickname, std::string_view seedPassword,
                                     std::string_view coinAddrPassword) {
  // An old key store is refused before the lock is taken.
  if (keystore.Version == kKeystoreVersionOld) return {{}, Fail(ERROR_code_version_old)};
  std::unique_lock guard(keystore.lock);
  if (ERROR err = ResealOlder(keystore, seedPassword).err; err.CheckFail()) return {{}, err};
  const CoinAddressInfo* last = keystore.Addrs.Last();
  // The next index is last + 1, so a last index of 4 gives 5 and an empty list gives 0. At the
  // uint32 maximum, +1 would wrap to 0, so creation stops here instead.
  if (last != nullptr && last->Index == std::numeric_limits<std::uint32_t>::max()) {
    return {{}, SystemFail(Failure("no address index left"))};
  }
  const std::uint32_t index = last == nullptr ? 0 : last->Index + 1;
  const coin::CoinTypeCustom custom = coin::GetCoinTypeCustom();
  const auto coin = coin::FindRegisteredCoin(custom.name);
  // The default coin must be registered like any other coin, or no address is made.
  if (!coin) return {{}, Fail(ERROR_code_coin_type_addr_not_achieve)};
  auto [entry, err] = buildCoinAddrByCoinType(keystore, *coin->builder, nickname, seedPassword, coinAddrPassword,
                                              custom.name, custom.type, index);
  if (err.CheckFail()) return {{}, err};
  // The bytes are copied out before the entry is moved into the key store.
  Bytes address = entry->Addr->Bytes();
  keystore.AddAddr(std::move(entry));
  // On a failed save the caller gets no bytes, but the entry is already in Addrs.
  if (ERROR saved = Save(keystore); saved.CheckFail()) return {{}, saved};
  return {std::move(address), Success()};
}

ValueWithError<CoinAddressInfo*> CreateAddressCoinType(Keystore& keystore, std::string_view nickname,
                                                       std::string_view seedPassword, std::string_view coinAddrPassword,
                                                       std::string_view coinName, std::uint32_t addressIndex) {
  if (keystore.Version == kKeystoreVersionOld) return {nullptr, Fail(ERROR_code_version_old)};
  if (ERROR refused = OwnCoinRefusal(coinName); refused.CheckFail()) return {nullptr, refused};
  std::unique_lock guard(keystore.lock);
  if (ERROR err = ResealOlder(keystore, seedPassword).err; err.CheckFail()) return {nullptr, err};
  // This check and the add below happen under the same write lock, so two callers cannot both add
  // the same coin and index.
  if (keystore.AddrsOther.Find(OtherAddressKey(coinName, addressIndex)) != nullptr) {
    return {nullptr, Fail(ERROR_code_address_already_exists)};
  }
  const auto coin = coin::FindRegisteredCoin(coinName);
  if (!coin) return {nullptr, Fail(ERROR_code_coin_type_addr_not_achieve)};
  auto [entry, err] = buildCoinAddrByCoinType(keystore, *coin->builder, nickname, seedPassword, coinAddrPassword,
                                              coinName, coin->type, addressIndex);
  if (err.CheckFail()) return {nullptr, err};
  // The returned pointer comes from the key store's AddAddrOther, not from the moved-from entry.
  CoinAddressInfo* added = keystore.AddAddrOther(std::move(entry));
  if (ERROR saved = Save(keystore); saved.CheckFail()) return {nullptr, saved};
  return {added, Success()};
}

}  // namespace keystore::store
