/*
 * Builds a wallet, handing both private-key collections a pointer to it, and registers key stores
 * after linking them back.
 */
#include "keystore/records/wallet.h"

namespace keystore {

Wallet::Wallet(std::string filepath, std::string addrPre, std::unique_ptr<keystore::Store> store, KeyMaking making)
    : filepath(std::move(filepath)),
      addrPre(std::move(addrPre)),
      store(std::move(store)),
      PrkCoinAddrs(this),
      Prks(this),
      making(std::move(making)) {}

keystore::Keystore* Wallet::AddKeystore(std::unique_ptr<keystore::Keystore> added) {
  added->wallet = this;
  // The index is read first because added is empty once moved into Add.
  const std::int64_t index = added->KeystoreIndex;
  return Keystore.Add(index, std::move(added));
}

}  // namespace keystore
