#pragma once
// CoinAddressInfo: one entry of a key store (a coin address, a network key or
// a key-agreement key) with its sealed keys and password checks. A plain value:
// a copy keeps the back-reference and shares the immutable address.
#include <cstdint>
#include <memory>
#include <string>

#include "keystore/common/bytes.h"
#include "keystore/records/address.h"

namespace keystore {

class Keystore;

struct CoinAddressInfo {
  Keystore* keystore = nullptr;  // owner, never owned; gives Salt, Rounds, RoundsTemp
  std::string CoinName;          // empty for network and key-agreement entries
  std::uint32_t Purpose = 0;
  std::uint32_t CoinType = 0;
  std::uint32_t Account = 0;
  std::uint32_t Change = 0;
  std::uint32_t Index = 0;
  std::string Nickname;
  std::shared_ptr<const AddressInterface> Addr;  // absent for network and key-agreement entries
  Bytes CryptedPuk;
  Bytes CryptedPrk;
  std::string AddrStr;  // cache of the address text
  std::string PukStr;   // cache of the public key text
  Bytes CheckHash;      // slow check hash of the entry's own password
  SecureBytes CheckHashTemp;  // fast check hash of the entry's own password (equals its sealing key)
  SecureBytes SlowKeyTemp;    // the slow derivation of that password, once checked (Version 3)
  Bytes PrkEncryptPwd;  // the entry's password sealed under its private key
  Bytes PrkEncryptPwdCheckHash;
  SecureBytes PrkEncryptPwdCheckHashTemp;  // equals the key that seals PrkEncryptPwd
  SecureBytes PrkEncryptPwdSlowKeyTemp;
};

}  // namespace keystore
