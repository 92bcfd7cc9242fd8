#include "keystore/store/read_entries.h"

#include <mutex>
#include <shared_mutex>

#include "keystore/sealing/password_key.h"
#include "keystore/records/wallet.h"
#include "keystore/store/passwords.h"

namespace keystore::store {
namespace {

using EntryList = keystore::EntryList;

// A copy of the current (last) entry of the list; 40011 when there is none.
// The caller holds the key store's lock.
ValueWithError<CoinAddressInfo> CopyOfLast(const Keystore& keystore, EntryList Keystore::*list) {
  const EntryList& entries = keystore.*list;
  if (entries.empty()) return {{}, Fail(ERROR_code_addr_not_found)};
  return {*entries.back(), Success()};
}

// Checks the password on a copy of the current entry and hands the checked
// copy to `use`, all under the read lock: a re-sealing (under the write lock)
// changes the salt that every check and opening reads. A fast hash that the
// check made is kept on the original afterwards, under the write lock and
// only while the salt is the one it was made with, so readers never write
// under a shared lock.
template <class Use>
auto WithCheckedCopy(Keystore& keystore, EntryList Keystore::*list, std::string_view password,
                     std::uint64_t wrongPasswordCode, Use use) -> decltype(use(std::declval<CoinAddressInfo&>())) {
  using Result = decltype(use(std::declval<CoinAddressInfo&>()));
  std::shared_lock guard(keystore.lock);
  auto [copy, missing] = CopyOfLast(keystore, list);
  if (missing.CheckFail()) return Result{{}, missing};
  const bool hadFastHash = !copy.CheckHashTemp.empty();
  auto [ok, err] = CheckPassword(copy, password);
  if (err.CheckFail()) return Result{{}, err};
  if (!ok) return Result{{}, Fail(wrongPasswordCode)};
  Result result = use(copy);
  const Bytes salt = keystore.Salt;
  guard.unlock();
  if (!hadFastHash && !copy.CheckHashTemp.empty()) {
    std::unique_lock writer(keystore.lock);
    const EntryList& entries = keystore.*list;
    if (keystore.Salt == salt && !entries.empty() && entries.back()->CheckHashTemp.empty()) {
      entries.back()->CheckHashTemp = copy.CheckHashTemp;
      entries.back()->SlowKeyTemp = copy.SlowKeyTemp;
    }
  }
  return result;
}

// Opens both sealed keys of an entry under the key of its checked password.
ValueWithError<OpenedKeys> OpenKeys(const CoinAddressInfo& entry, const sealing::PasswordKey& key) {
  const Keystore& owner = *entry.keystore;
  auto [puk, pukErr] = sealing::Open(key, sealing::kSealedPuk, entry.CryptedPuk, owner.Salt);
  if (pukErr.CheckFail()) return {{}, pukErr};
  auto [prk, prkErr] = sealing::Open(key, sealing::kSealedPrk, entry.CryptedPrk, owner.Salt);
  if (prkErr.CheckFail()) return {{}, prkErr};
  return {{ToBytes(puk), std::move(prk)}, Success()};
}

// The keys of an entry whose password the caller checked: its caches make
// this check a fast one.
ValueWithError<OpenedKeys> OpenChecked(CoinAddressInfo& entry, std::string_view password) {
  auto [unlocked, err] = UnlockEntry(entry, password);
  if (err.CheckFail()) return {{}, err};
  if (!unlocked) return {{}, Fail(ERROR_code_password_fail)};
  return OpenKeys(entry, *unlocked);
}

}  // namespace

ValueWithError<CoinAddressInfo> GetNetAddrInfo(Keystore& keystore, std::string_view password) {
  return WithCheckedCopy(keystore, &Keystore::NetAddrs, password, ERROR_code_netAddr_password_fail,
                         [](CoinAddressInfo& copy) { return ValueWithError<CoinAddressInfo>{copy, Success()}; });
}

ValueWithError<NetKeyPair> GetNetAddrKeyPair(Keystore& keystore, std::string_view password) {
  return WithCheckedCopy(keystore, &Keystore::NetAddrs, password, ERROR_code_netAddr_password_fail,
                         [&](CoinAddressInfo& copy) {
                           auto [keys, openErr] = OpenChecked(copy, password);
                           return ValueWithError<NetKeyPair>{{std::move(keys.puk), std::move(keys.prk)}, openErr};
                         });
}

ValueWithError<CoinAddressInfo> GetDHAddrInfo(Keystore& keystore, std::string_view password) {
  return WithCheckedCopy(keystore, &Keystore::DHAddrs, password, ERROR_code_dhkey_password_fail,
                         [](CoinAddressInfo& copy) { return ValueWithError<CoinAddressInfo>{copy, Success()}; });
}

ValueWithError<KeyPair> GetDhAddrKeyPair(Keystore& keystore, std::string_view password) {
  return WithCheckedCopy(keystore, &Keystore::DHAddrs, password, ERROR_code_dhkey_password_fail,
                         [&](CoinAddressInfo& copy) { return GetDHKeyPair(copy, password); });
}

ValueWithError<OpenedKeys> DecryptPrkPuk(CoinAddressInfo& entry, std::string_view password) {
  return OpenChecked(entry, password);
}

ValueWithError<KeyPair> GetDHKeyPair(CoinAddressInfo& entry, std::string_view password) {
  auto [keys, err] = DecryptPrkPuk(entry, password);
  if (err.CheckFail()) return {{}, err};
  return {KeyPair{Key(keys.puk), Key(keys.prk)}, Success()};
}

ValueWithError<SecretText> GetPwdByPrk(Keystore& keystore, ByteView prk) {
  std::shared_lock guard(keystore.lock);
  auto [copy, missing] = CopyOfLast(keystore, &Keystore::NetAddrs);
  if (missing.CheckFail()) return {{}, missing};
  return prkDecryptPwd(copy, prk);
}

std::string GetAddrStr(CoinAddressInfo& entry) {
  if (entry.AddrStr.empty() && entry.Addr) entry.AddrStr = entry.Addr->String();
  return entry.AddrStr;
}

}  // namespace keystore::store
