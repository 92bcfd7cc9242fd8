#pragma once
// Making a key store: a wallet and its store, a new key store grown from 16
// random bytes with its first entries, and the lookup of a wallet's key
// stores. Every step that changes a key store ends by saving its wallet.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "keystore/common/bytes.h"
#include "keystore/records/key_making.h"
#include "keystore/records/keystore.h"
#include "keystore/records/wallet.h"
#include "keystore/result/error.h"
#include "keystore/sealing/password_key.h"

namespace keystore::store {

// The Version of the key stores made here: sealed with authentication under
// keys that only the slow derivation of a password reaches. Key stores of
// Version 2 (sealed the older way) are still read, and re-sealed the new way
// by the next write that can open all of them (reseal.h).
inline constexpr std::uint64_t kKeystoreVersionComplete = sealing::kAuthenticatedVersion;

// The passwords of a new key store and how many default coin addresses it gets.
struct NewKeystoreRequest {
  std::string_view nickname;
  std::string_view password;          // the seed's
  std::string_view coinAddrPassword;  // must equal the seed password
  std::string_view netAddrPassword;
  std::string_view dhPassword;
  std::int64_t coinAddrNum = 1;
};

// An empty wallet saved in a file at filepath; nothing is read or written yet.
std::unique_ptr<Wallet> NewWallet(std::string filepath, std::string addrPre, KeyMaking making = {});
// The same for a new file: its first save creates it and fails with 40010
// when the file exists by then, so that of two creators one wins.
std::unique_ptr<Wallet> NewWalletFile(std::string filepath, std::string addrPre, KeyMaking making = {});
// A wallet to read only: its load renames and removes nothing, and reads
// what a settling load would read.
std::unique_ptr<Wallet> WalletToLookAt(std::string filepath);

// A new key store in the wallet, its index (-1 on failure) and the result of
// the wallet's save. Holds the wallet's write lock throughout.
ValueWithError<std::int64_t> NewAddKeystore(Wallet& wallet, const NewKeystoreRequest& request);
// The same with one password for everything and one coin address.
ValueWithError<std::int64_t> AddKeystoreRand(Wallet& wallet, std::string_view password);

// 40020 "未找到索引对应密钥库" for an unknown index.
ValueWithError<Keystore*> GetKeystore(const Wallet& wallet, std::int64_t index);
ValueWithError<Keystore*> GetKeystoreUse(const Wallet& wallet);

// Grows the key store from 16 fresh random bytes (initBySeed).
ERROR initRand(Keystore& keystore, const NewKeystoreRequest& request);
inline ERROR CreateRand(Keystore& keystore, const NewKeystoreRequest& request) { return initRand(keystore, request); }
// Seals the seed and makes the coin, network and key-agreement entries, then
// Version 3 and a save. Stops at the first failure, keeping what was set.
ERROR initBySeed(Keystore& keystore, ByteView seed, const NewKeystoreRequest& request);

// A network entry (Ed25519) under its own password, appended and saved. On
// a key store of Version 2 this and the other entry operations re-seal it
// first when the passwords they hold open all of it (ResealOlder).
ValueWithError<Bytes> CreateNetAddr(Keystore& keystore, std::string_view seedPassword,
                                    std::string_view netAddrPassword);
// A key-agreement entry (X25519), appended and saved; none when the save failed.
ValueWithError<CoinAddressInfo*> CreateDHKey(Keystore& keystore, std::string_view seedPassword,
                                             std::string_view dhKeyPassword);

// How the key store's wallet makes key stores; the defaults without a wallet.
const KeyMaking& MakingOf(const Keystore& keystore);

}  // namespace keystore::store
