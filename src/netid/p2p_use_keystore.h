#pragma once
// The key store as the network layer sees it: one key store and the private
// key of its network address. It answers the network address, its password
// and the key-agreement pair; every other operation answers empty values.
#include <memory>

#include "keystore/records/keystore.h"
#include "netid/keystore_interface.h"

namespace netid {

class P2PUseKeystore final : public KeystoreInterface {
  // Only NewP2PUseKeystore, which checks the arguments, makes one.
  struct Checked {
    explicit Checked() = default;
  };
  friend ValueWithFailure<std::unique_ptr<P2PUseKeystore>> NewP2PUseKeystore(keystore::Keystore* ks, ByteView netPrk);

 public:
  P2PUseKeystore(Checked, keystore::Keystore& keys, ByteView prk);

  // GetPwdByPrk of the key store: the network password sealed under prk.
  ValueWithFailure<SecretText> GetNetAddrPwd(ByteView prk);

  ValueWithFailure<NetKeys> GetNetAddr(std::string_view pwd) override;
  // The key-agreement pair opened with the network password, which the key
  // store keeps sealed under the adapter's private key: this works while both
  // entries share one password.
  DHKeyPair GetDHKeyPair() override;

  ValueWithFailure<NetKeys> CreateNetAddr(std::string_view, std::string_view) override { return {}; }
  ValueWithFailure<SecretText> ExportMnemonic(std::string_view) override { return {}; }
  std::optional<AddressInfo> FindAddress(ByteView) override { return std::nullopt; }
  std::optional<AddressInfo> FindPuk(ByteView) override { return std::nullopt; }
  std::vector<AddressInfo> GetAddr() override { return {}; }
  std::vector<AddressInfo> GetAddrAll() override { return {}; }
  std::optional<AddressInfo> GetCoinbase() override { return std::nullopt; }
  std::string GetFilePath() override { return {}; }
  ValueWithFailure<AddressKeys> GetKeyByAddr(ByteView, std::string_view) override { return {}; }
  ValueWithFailure<AddressKeys> GetKeyByPuk(ByteView, std::string_view) override { return {}; }
  ValueWithFailure<Bytes> GetNewAddr(std::string_view, std::string_view) override { return {}; }
  ValueWithFailure<Bytes> GetNewAddrByName(std::string_view, std::string_view, std::string_view) override { return {}; }
  std::optional<Bytes> GetPukByAddr(ByteView) override { return std::nullopt; }
  ValueWithFailure<std::int64_t> ImportMnemonic(std::string_view, std::string_view, std::string_view, std::string_view,
                                                std::string_view) override {
    return {};
  }
  Failure ResetWalletPassword(std::string_view, std::string_view) override { return {}; }
  ValueWithFailure<bool> UpdateAddrPwd(ByteView, std::string_view, std::string_view) override { return {}; }
  ValueWithFailure<bool> UpdateNetAddrPwd(std::string_view, std::string_view) override { return {}; }
  ValueWithFailure<bool> UpdatePwd(std::string_view, std::string_view) override { return {}; }

 private:
  SecureBytes prk_;           // 64 bytes: the network private key
  keystore::Keystore& keys_;  // not owned
};

// Refuses an absent key store and a private key that is not 64 bytes long.
ValueWithFailure<std::unique_ptr<P2PUseKeystore>> NewP2PUseKeystore(keystore::Keystore* ks, ByteView netPrk);

}  // namespace netid
