/*
 * Appends entries to a key store and builds the lookup keys and wallet-aware settings used for
 * them. Every append sets the entry's keystore back-pointer before the list takes ownership, so
 * each entry can reach the owner's Salt, Rounds and RoundsTemp. Default coin addresses and
 * other-coin entries go into IndexedList lookups, while network and key-agreement entries go into
 * plain vectors. GetFilePath and GetAddrPre take the wallet's values when the key store belongs to
 * one.
 */
#include "keystore/records/keystore.h"

#include "keystore/records/wallet.h"

namespace keystore {
namespace {

CoinAddressInfo& Append(Keystore& owner, EntryList& list, std::unique_ptr<CoinAddressInfo> entry) {
  // The pointer must be set before the move, because entry is empty once it has been pushed.
  entry->keystore = &owner;
  list.push_back(std::move(entry));
  // The reference stays valid as the vector grows, since reallocation moves the unique_ptrs, not
  // the entries.
  return *list.back();
}

}  // namespace

Keystore::Keystore() : MnemonicLang(mnemonic::English()) {}

CoinAddressInfo& Keystore::AppendNetAddr(std::unique_ptr<CoinAddressInfo> entry) {
  return Append(*this, NetAddrs, std::move(entry));
}

CoinAddressInfo& Keystore::AppendDHAddr(std::unique_ptr<CoinAddressInfo> entry) {
  return Append(*this, DHAddrs, std::move(entry));
}

CoinAddressInfo* Keystore::AddAddr(std::unique_ptr<CoinAddressInfo> entry) {
  entry->keystore = this;
  // An entry without Addr has no bytes to key on, so it is kept in list order only and Find never
  // returns it.
  if (!entry->Addr) return Addrs.Append(std::move(entry));
  const std::string key = AddressKey(entry->Addr->Bytes());
  return Addrs.Add(key, std::move(entry));
}

CoinAddressInfo* Keystore::AddAddrOther(std::unique_ptr<CoinAddressInfo> entry) {
  entry->keystore = this;
  const std::string key = OtherAddressKey(entry->CoinName, entry->Index);
  return AddrsOther.Add(key, std::move(entry));
}

std::string AddressKey(ByteView addressBytes) {
  return std::string(AsText(addressBytes));
}

std::string OtherAddressKey(std::string_view coinName, std::uint32_t index) {
  return std::string(coinName) + "_" + std::to_string(index);
}

std::string GetFilePath(const Keystore& keystore) {
  // A key store inside a wallet ignores its own filepath, even when the wallet's value is empty.
  return keystore.wallet != nullptr ? keystore.wallet->filepath : keystore.filepath;
}

std::string GetAddrPre(const Keystore& keystore) {
  return keystore.wallet != nullptr ? keystore.wallet->addrPre : keystore.addrPre;
}

}  // namespace keystore
