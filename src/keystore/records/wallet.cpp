#include "keystore/records/wallet.h"

namespace keystore {

Wallet::Wallet(std::string filepath, std::string addrPre, std::unique_ptr<keystore::Store> store)
    : filepath(std::move(filepath)),
      addrPre(std::move(addrPre)),
      store(std::move(store)),
      PrkCoinAddrs(this),
      Prks(this) {}

keystore::Keystore* Wallet::AddKeystore(std::unique_ptr<keystore::Keystore> added) {
  added->wallet = this;
  const std::int64_t index = added->KeystoreIndex;
  return Keystore.Add(index, std::move(added));
}

}  // namespace keystore
