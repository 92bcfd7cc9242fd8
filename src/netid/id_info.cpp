#include "netid/id_info.h"

#include "keystore/crypto/curve25519.h"
#include "keystore/result/helpers.h"

namespace netid {

Failure IdInfo::SignDHPuk(ByteView prk) {
  const auto index = keystore::Uint64ToBytes(V);  // little-endian: the first 4 bytes are V's
  Bytes message(index.begin(), index.begin() + sizeof V);
  message.insert(message.end(), CPuk.begin(), CPuk.end());
  auto [signature, err] = keystore::crypto::Ed25519Sign(prk, message);
  if (err) return err;
  Sign = keystore::ToBytes(signature);
  return {};
}

ValueWithFailure<IdInfo> BuildIdinfo(KeystoreInterface& key, std::string_view pwd) {
  const DHKeyPair dh = key.GetDHKeyPair();
  auto [net, err] = key.GetNetAddr(pwd);
  if (err) return {{}, err};
  // An unreadable key-agreement key comes back all zero; peers could not
  // agree a key with an identity that vouches for it.
  if (dh.KeyPair.PublicKey == keystore::Key()) return {{}, Failure("the key-agreement key cannot be read")};
  auto [id, idErr] = BuildAddr(net.puk);
  if (idErr) return {{}, idErr};
  IdInfo info{std::move(id), net.puk, dh.KeyPair.PublicKey.bytes, static_cast<std::uint32_t>(dh.Index), {}};
  if (auto signErr = info.SignDHPuk(net.prk)) return {{}, signErr};
  return {std::move(info), {}};
}

}  // namespace netid
