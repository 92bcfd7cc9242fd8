#pragma once
// Reading a key store's entries: the current network and key-agreement
// entries with their keys opened, the network password sealed under the
// network private key, and the texts of an entry and a key store.
#include <string>
#include <string_view>

#include "keystore/common/bytes.h"
#include "keystore/records/coin_address_info.h"
#include "keystore/records/key.h"
#include "keystore/records/keystore.h"
#include "keystore/result/error.h"

namespace keystore::store {

// The Ed25519 keys of the network entry.
struct NetKeyPair {
  Bytes puk;        // 32 bytes
  SecureBytes prk;  // 64 bytes: seed, then public key
};

// Both keys of an entry as they were sealed.
struct OpenedKeys {
  Bytes puk;
  SecureBytes prk;
};

// A copy of the current (last) network entry once the password checks out:
// 40011 without one, 40005 for a wrong password. These reads check and open
// under the key store's read lock (a re-sealing changes the salt under the
// write lock); the caller holds neither lock.
ValueWithError<CoinAddressInfo> GetNetAddrInfo(Keystore& keystore, std::string_view password);
ValueWithError<NetKeyPair> GetNetAddrKeyPair(Keystore& keystore, std::string_view password);
// The same for the key-agreement entry, 40006 for a wrong password.
ValueWithError<CoinAddressInfo> GetDHAddrInfo(Keystore& keystore, std::string_view password);
ValueWithError<KeyPair> GetDhAddrKeyPair(Keystore& keystore, std::string_view password);

// The 32-byte pair of an entry (shorter keys zero-filled); 40002 for a wrong password.
ValueWithError<KeyPair> GetDHKeyPair(CoinAddressInfo& entry, std::string_view password);
// The entry's keys as they are; 40002 for a wrong password.
ValueWithError<OpenedKeys> DecryptPrkPuk(CoinAddressInfo& entry, std::string_view password);

// The network password sealed under that private key: 40011 without a
// network entry, 40018 for another key.
ValueWithError<SecretText> GetPwdByPrk(Keystore& keystore, ByteView prk);

// The address text, cached in AddrStr; empty for an entry without an address.
std::string GetAddrStr(CoinAddressInfo& entry);

}  // namespace keystore::store
