#pragma once
// A simulated user's identity: made in a temporary wallet file by the key
// store, read back, turned into texts, the file deleted again.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "im/resource.h"
#include "keystore/records/key_making.h"
#include "logic/test.h"

namespace im {

struct KeyStore_st {
  std::string UserAddr;   // Base58 of the network address
  std::string EDPrk;      // hex, 64 bytes: Ed25519 seed then public key
  std::string EDPuk;      // hex, 32 bytes
  std::string CurPuk;     // hex, 32 bytes: X25519 public key
  std::string ChangePrk;  // hex, 32 bytes: X25519 private key
  std::string Mnemonic;   // 12 words
};

// The passwords of the temporary wallets and how hard their check hash is.
// The wallet lives for one creation and the identity leaves it in the
// clear, so the slow hash protects nothing here: its target is 1 ms.
struct IdentitySettings {
  std::string PassWord;    // seed and coin address
  std::string ImPassWord;  // network address and key agreement
  keystore::KeyMaking making;

  // IMTEST_WALLET_PASSWORD, IMTEST_NET_PASSWORD and IMTEST_KDF_TARGET_MS.
  static IdentitySettings FromEnvironment();
};

// "Test" and the store slot number with at least four digits.
std::string TestNickname(std::int64_t slot);

// Every creation of the process holds it from first step to last: the key
// store's word list selection is process-wide.
inline std::mutex keyStoreLock;

// The identity, or none after one level-4 line [message, result text]
// through `thread`.
std::optional<KeyStore_st> CreateKeyStore(logic::ITask_cl& thread, const IdentitySettings& settings);

// A new user record for the index of the thread's team, which is store slot
// `slot`, or none when the identity could not be made.
std::optional<UserInfo_st> Func_CreateKeyStore(logic::ITask_cl& thread, const IdentitySettings& settings,
                                               std::int64_t userIndex, std::int64_t slot);

}  // namespace im
