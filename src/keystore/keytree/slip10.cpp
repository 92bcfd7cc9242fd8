/*
 * Walks an Ed25519 path as SLIP-0010 does. An HMAC-SHA512 of the seed under a fixed key gives the
 * master key and chain code. Each child number then runs HMAC-SHA512 keyed by the parent chain
 * code over 0x00, the parent key and the number in big-endian order.
 */
#include "keystore/keytree/slip10.h"

#include <string_view>

#include "keystore/crypto/digest.h"
#include "keystore/keytree/bip32.h"

namespace keystore::keytree {
namespace {

constexpr std::string_view kMasterHmacKey = "ed25519 seed";

ValueWithFailure<KeyAndChainCode> FromHmac(ByteView key, ByteView data) {
  auto [mac, err] = crypto::HmacSha512(key, data);
  if (err) return {{}, err};
  return {SplitKeyAndChainCode(mac), {}};
}

}  // namespace

ValueWithFailure<KeyAndChainCode> Slip10Ed25519(ByteView seed, std::span<const std::uint32_t> numbers) {
  auto node = FromHmac(AsBytes(kMasterHmacKey), seed);
  for (std::uint32_t number : numbers) {
    // The first HMAC failure stops the walk and is returned as it stands.
    if (node.err) break;
    // One number without the hardened bit fails the whole call, even after earlier steps
    // succeeded.
    if (number < FirstHardenedChild) return {{}, Failure("ed25519 derivation needs hardened children only")};
    SecureBytes data{0};
    data.insert(data.end(), node.value.key.begin(), node.value.key.end());
    // Example: Hardened(0) appends the bytes 80 00 00 00.
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<std::uint8_t>(number >> shift));
    node = FromHmac(node.value.chainCode, data);
  }
  return node;
}

}  // namespace keystore::keytree
