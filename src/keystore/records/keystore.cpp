#include "keystore/records/keystore.h"

namespace keystore {
namespace {

CoinAddressInfo& Append(Keystore& owner, EntryList& list, std::unique_ptr<CoinAddressInfo> entry) {
  entry->keystore = &owner;
  list.push_back(std::move(entry));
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
  const std::string key = entry->Addr ? AddressKey(entry->Addr->Bytes()) : std::string();
  return Addrs.Add(key, std::move(entry));
}

std::string AddressKey(ByteView addressBytes) {
  return std::string(reinterpret_cast<const char*>(addressBytes.data()), addressBytes.size());
}

}  // namespace keystore
