#include "netid/address_net.h"

#include <chrono>

#include "keystore/crypto/digest.h"
#include "keystore/encoding/base58.h"
#include "netid/expiring_lru.h"

namespace netid {
namespace {

constexpr std::size_t kTextCacheCapacity = 1'000'000;
constexpr auto kTextCacheLifetime = std::chrono::minutes(30);

// Base58 is a big-number division; a node prints the same addresses over and
// over, so each is converted once per lifetime. Keyed by the address bytes.
ExpiringLruCache<std::string, std::string>& TextCache() {
  static ExpiringLruCache<std::string, std::string> cache(kTextCacheCapacity, kTextCacheLifetime);
  return cache;
}

}  // namespace

std::string AddressNet::B58String() const {
  std::string key(bytes.begin(), bytes.end());
  if (auto text = TextCache().Get(key)) return *std::move(text);
  std::string text = keystore::encoding::Base58Encode(bytes);
  TextCache().Put(std::move(key), text);
  return text;
}

support::ValueWithFailure<AddressNet> BuildAddr(ByteView pubKey) {
  auto [digest, err] = keystore::crypto::DoubleSha256(pubKey);
  if (err) return {{}, err};
  return {AddressNet{keystore::ToBytes(digest)}, {}};
}

}  // namespace netid
