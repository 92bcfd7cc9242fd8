#pragma once
// What the network layer asks of a key store, and the records it gets back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keystore/common/bytes.h"
#include "keystore/records/key.h"
#include "keystore/store/read_entries.h"
#include "support/failure.h"

namespace netid {

using keystore::Bytes;
using keystore::ByteView;
using keystore::SecretText;
using keystore::SecureBytes;
using support::Failure;
using support::ValueWithFailure;

// The Ed25519 keys of a network address: private key (seed, then public key)
// and public key.
using NetKeys = keystore::store::NetKeyPair;

// A key-agreement key pair with its index among the key store's pairs.
struct DHKeyPair {
  std::uint64_t Index = 0;
  keystore::KeyPair KeyPair;
  Bytes CheckHash;
  Bytes SubKey;
};

// A coin address as the network layer sees it.
struct AddressInfo {
  std::uint64_t Index = 0;
  std::string Nickname;
  Bytes Addr;
  Bytes Puk;
  Bytes SubKey;
  Bytes CheckHash;
  std::int64_t Version = 0;
};

// The keys behind a coin address: the bytes they came from, private and public key.
struct AddressKeys {
  Bytes rand;
  SecureBytes prk;
  Bytes puk;
};

class KeystoreInterface {
 public:
  virtual ~KeystoreInterface() = default;

  virtual ValueWithFailure<NetKeys> CreateNetAddr(std::string_view password, std::string_view netAddressPassword) = 0;
  virtual ValueWithFailure<SecretText> ExportMnemonic(std::string_view pwd) = 0;
  virtual std::optional<AddressInfo> FindAddress(ByteView address) = 0;
  virtual std::optional<AddressInfo> FindPuk(ByteView puk) = 0;
  virtual std::vector<AddressInfo> GetAddr() = 0;
  virtual std::vector<AddressInfo> GetAddrAll() = 0;
  virtual std::optional<AddressInfo> GetCoinbase() = 0;
  // The current key-agreement pair; all zero when it cannot be read.
  virtual DHKeyPair GetDHKeyPair() = 0;
  virtual std::string GetFilePath() = 0;
  virtual ValueWithFailure<AddressKeys> GetKeyByAddr(ByteView address, std::string_view password) = 0;
  virtual ValueWithFailure<AddressKeys> GetKeyByPuk(ByteView puk, std::string_view password) = 0;
  // The keys of the network address, opened with its password.
  virtual ValueWithFailure<NetKeys> GetNetAddr(std::string_view pwd) = 0;
  virtual ValueWithFailure<Bytes> GetNewAddr(std::string_view password, std::string_view newAddressPassword) = 0;
  virtual ValueWithFailure<Bytes> GetNewAddrByName(std::string_view name, std::string_view password,
                                                   std::string_view newAddressPassword) = 0;
  virtual std::optional<Bytes> GetPukByAddr(ByteView address) = 0;
  virtual ValueWithFailure<std::int64_t> ImportMnemonic(std::string_view words, std::string_view nickname,
                                                        std::string_view pwd, std::string_view firstCoinAddressPassword,
                                                        std::string_view netAddressAndDHkeyPassword) = 0;
  virtual Failure ResetWalletPassword(std::string_view oldPwd, std::string_view newPwd) = 0;
  virtual ValueWithFailure<bool> UpdateAddrPwd(ByteView address, std::string_view oldpwd, std::string_view newpwd) = 0;
  virtual ValueWithFailure<bool> UpdateNetAddrPwd(std::string_view oldpwd, std::string_view newpwd) = 0;
  virtual ValueWithFailure<bool> UpdatePwd(std::string_view oldpwd, std::string_view newpwd) = 0;
};

}  // namespace netid
