#include "keystore/keytree/slip10.h"

#include <string_view>

#include "keystore/crypto/digest.h"
#include "keystore/keytree/bip32.h"

namespace keystore::keytree {
namespace {

constexpr std::string_view kMasterHmacKey = "ed25519 seed";

Slip10Key FromHmac(ByteView key, ByteView data) {
  auto [mac, err] = crypto::HmacSha512(key, data);
  if (err) return {{}, {}, err};
  return {SecureBytes(mac.begin(), mac.begin() + 32), SecureBytes(mac.begin() + 32, mac.end()), {}};
}

}  // namespace

Slip10Key Slip10Ed25519(ByteView seed, std::span<const std::uint32_t> numbers) {
  Slip10Key node = FromHmac(AsBytes(kMasterHmacKey), seed);
  for (std::uint32_t number : numbers) {
    if (node.err) break;
    if (number < FirstHardenedChild) return {{}, {}, Failure("ed25519 derivation needs hardened children only")};
    SecureBytes data{0};
    data.insert(data.end(), node.key.begin(), node.key.end());
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<std::uint8_t>(number >> shift));
    node = FromHmac(node.chainCode, data);
  }
  return node;
}

}  // namespace keystore::keytree
