/*
 * Adapts one key store to the network layer's interface. NewP2PUseKeystore rejects a null store or
 * a private key that is not 64 bytes, and only then builds the adapter, which keeps a secure copy
 * of that key. GetDHKeyPair first recovers the network password sealed under the kept key, then
 * opens the key-agreement pair with it. Any failure on that path yields an all-zero pair instead
 * of an error.
 */
#include "netid/p2p_use_keystore.h"

#include <string>

namespace netid {
namespace {

constexpr std::size_t kNetPrkSize = 64;

// The text of a key store result, which is what the network layer reports.
Failure FailureOf(const keystore::ERROR& err) { return Failure(err.String()); }

}  // namespace

P2PUseKeystore::P2PUseKeystore(Checked, keystore::Keystore& keys, ByteView prk)
    : prk_(keystore::ToSecure(prk)), keys_(keys) {}

ValueWithFailure<SecretText> P2PUseKeystore::GetNetAddrPwd(ByteView prk) {
  auto [password, err] = keystore::store::GetPwdByPrk(keys_, prk);
  if (err.CheckFail()) return {{}, FailureOf(err)};
  return {std::move(password), {}};
}

ValueWithFailure<NetKeys> P2PUseKeystore::GetNetAddr(std::string_view pwd) {
  auto [keys, err] = keystore::store::GetNetAddrKeyPair(keys_, pwd);
  if (err.CheckFail()) return {{}, FailureOf(err)};
  return {std::move(keys), {}};
}

DHKeyPair P2PUseKeystore::GetDHKeyPair() {
  auto [password, pwdErr] = GetNetAddrPwd(prk_);
  if (pwdErr) return {};
  auto [pair, err] = keystore::store::GetDhAddrKeyPair(keys_, password.view());
  if (err.CheckFail()) return {};
  // The index is reported as 0 and the check hash and sub-key stay empty, so an identity built
  // from this pair signs V = 0.
  return {0, pair, {}, {}};
}

ValueWithFailure<std::unique_ptr<P2PUseKeystore>> NewP2PUseKeystore(keystore::Keystore* ks, ByteView netPrk) {
  if (ks == nullptr) return {nullptr, Failure("p2p key store: no key store")};
  if (netPrk.size() != kNetPrkSize) {
    return {nullptr,
            Failure("p2p key store: the network private key must be 64 bytes, not " + std::to_string(netPrk.size()))};
  }
  return {std::make_unique<P2PUseKeystore>(P2PUseKeystore::Checked(), *ks, netPrk), {}};
}

}  // namespace netid
