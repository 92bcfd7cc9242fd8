#pragma once
// Keystore: one seed, sealed, with the entries derived from it. It owns its
// entries; `wallet` is a back-reference.
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "keystore/common/bytes.h"
#include "keystore/mnemonic/wordlists.h"
#include "keystore/records/coin_address_info.h"
#include "keystore/records/indexed_list.h"
#include "keystore/records/store.h"

namespace keystore {

class Wallet;

using EntryList = std::vector<std::unique_ptr<CoinAddressInfo>>;

class Keystore {
 public:
  // A new key store: RoundsTemp 1, the English word list, Version 0, empty lists.
  Keystore();
  Keystore(const Keystore&) = delete;
  Keystore& operator=(const Keystore&) = delete;

  Wallet* wallet = nullptr;  // owner, never owned; absent for a stand-alone key store
  std::string filepath;      // own file, used only without a wallet
  std::string addrPre;
  std::int64_t KeystoreIndex = 0;
  std::string Nickname;
  Bytes CryptedSeed;  // the seed, sealed
  Bytes Salt;         // salt of every password hash, and the IV of every sealing
  Bytes CheckHash;    // slow check hash of the seed password
  std::uint64_t Rounds = 0;
  SecureBytes CheckHashTemp;  // fast check hash of the seed password (equals the sealing key)
  SecureBytes SlowKeyTemp;    // the seed password's slow derivation, once checked (Version 3); never saved
  std::uint64_t RoundsTemp = 1;
  mutable std::shared_mutex lock;  // guards the entry lists and the seed
  mnemonic::WordListRef MnemonicLang;
  // Default coin addresses with their lookup (addrMap) by address bytes as text.
  IndexedList<CoinAddressInfo, std::string> Addrs;
  EntryList NetAddrs;  // the last one is the current one
  EntryList DHAddrs;   // the last one is the current one
  // Other coin types with their lookup (addrOtherMap) by OtherAddressKey.
  IndexedList<CoinAddressInfo, std::string> AddrsOther;
  std::unique_ptr<Store> store;  // own store, used only without a wallet
  std::uint64_t Version = 0;     // 3 sealed with authentication, 2 sealed the older way, 1 older derivation

  // Appends an entry it made, pointing the entry back at this key store.
  CoinAddressInfo& AppendNetAddr(std::unique_ptr<CoinAddressInfo> entry);
  CoinAddressInfo& AppendDHAddr(std::unique_ptr<CoinAddressInfo> entry);
  // Appends a default coin address, recorded in the lookup under its address
  // bytes (in place of an earlier entry with the same bytes); an entry
  // without an address is appended and not recorded.
  CoinAddressInfo* AddAddr(std::unique_ptr<CoinAddressInfo> entry);
  // Appends an address of another coin, recorded under OtherAddressKey of its
  // CoinName and Index (in place of an earlier entry with that key).
  CoinAddressInfo* AddAddrOther(std::unique_ptr<CoinAddressInfo> entry);
};

// The lookup text of address bytes.
std::string AddressKey(ByteView addressBytes);
// The lookup key of other coins' entries: "<coinName>_<index>", e.g. ETH_0.
std::string OtherAddressKey(std::string_view coinName, std::uint32_t index);

// The wallet's value when the key store has a wallet, else its own.
std::string GetFilePath(const Keystore& keystore);
std::string GetAddrPre(const Keystore& keystore);

}  // namespace keystore
