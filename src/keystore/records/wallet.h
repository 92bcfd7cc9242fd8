#pragma once
// Wallet: one file holding key stores, plus the collections of imported
// private keys. It owns all of them; their `wallet` fields point back.
#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>

#include "keystore/common/bytes.h"
#include "keystore/records/indexed_list.h"
#include "keystore/records/key_making.h"
#include "keystore/records/keystore.h"
#include "keystore/records/store.h"

namespace keystore {

class Wallet;

// Coin addresses of imported private keys, looked up by OtherAddressKey.
struct PrkCoinAddrs {
  explicit PrkCoinAddrs(Wallet* owner) : wallet(owner) {}
  Wallet* wallet;
  Bytes Salt;
  std::uint64_t Rounds = 0;
  std::uint64_t RoundsTemp = 1;
  mutable std::shared_mutex lock;
  IndexedList<CoinAddressInfo, std::string> Addrs;  // with addrMap
  std::uint64_t Version = 0;
  // The entries' `keystore`: a key store of no wallet holding only Salt,
  // Rounds and RoundsTemp, so that the entries' password checks use them.
  std::unique_ptr<keystore::Keystore> detached;
};

struct PrkInfo {
  std::uint32_t Index = 0;
  std::string Nickname;
  Bytes CryptedPrk;
};

// Imported private keys, looked up by Index.
struct Prks {
  explicit Prks(Wallet* owner) : wallet(owner) {}
  Wallet* wallet;
  Bytes Salt;
  std::uint64_t Rounds = 0;
  std::uint64_t RoundsTemp = 1;
  Bytes CheckHash;
  SecureBytes CheckHashTemp;
  mutable std::shared_mutex lock;
  IndexedList<PrkInfo, std::uint32_t> PrkList;  // with prkMap
};

class Wallet {
 public:
  // An empty wallet: no key store, counters 0, no CheckPwd, empty collections.
  Wallet(std::string filepath, std::string addrPre, std::unique_ptr<keystore::Store> store,
         KeyMaking making = {});
  Wallet(const Wallet&) = delete;
  Wallet& operator=(const Wallet&) = delete;

  std::string filepath;
  std::string addrPre;
  mutable std::shared_mutex lock;  // guards the key store list and the counter
  // The key stores in creation order, with keystoreMap by KeystoreIndex.
  IndexedList<keystore::Keystore, std::int64_t> Keystore;
  std::int64_t KeystoreIndexIncrement = 0;
  std::int64_t UseKeystore = 0;
  std::unique_ptr<std::atomic<bool>> CheckPwd;  // made when loaded from a file
  std::unique_ptr<keystore::Store> store;
  keystore::PrkCoinAddrs PrkCoinAddrs;
  keystore::Prks Prks;
  KeyMaking making;  // for the key stores made in this wallet; never saved

  // Appends the key store, pointing it back at this wallet, and records it
  // under its KeystoreIndex in place of an earlier key store with that index
  // (which stays in the list).
  keystore::Keystore* AddKeystore(std::unique_ptr<keystore::Keystore> added);
};

}  // namespace keystore
