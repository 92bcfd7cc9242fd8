/*
 * Derives 32-byte keys from a seed's entropy with HKDF-SHA256. BuildKeyBySeed turns the entropy
 * and the build-time chain salt into a root key and chain code. HkdfChainCodeNew then takes one
 * 64-byte block of a second HKDF stream keyed by that root, and each block is split into a key and
 * a chain code. ChainNetKeyPair and ChainDHKeyPair follow this path for blocks 1 and 2 and turn
 * the block key into an Ed25519 or X25519 pair. Each call recomputes the root; nothing is cached
 * between calls.
 */
#include "keystore/keytree/hkdf_chain.h"

#include "keystore/crypto/kdf.h"
#include "keystore/result/helpers.h"

namespace keystore::keytree {
namespace {

constexpr std::size_t kHalf = 32;
constexpr std::size_t kBlock = 2 * kHalf;

// The key of one block of the chain grown from a seed's entropy.
ValueWithFailure<SecureBytes> ChainBlockKey(ByteView entropy, std::uint64_t block) {
  auto [root, rootErr] = BuildKeyBySeed(entropy, AsBytes(ChainSalt()));
  if (rootErr) return {{}, rootErr};
  // The root key is the HKDF input of this step and the root chain code its salt; only the key of
  // the chosen block is returned.
  auto [made, err] = HkdfChainCodeNew(root.key, root.chainCode, block);
  return {std::move(made.key), err};
}

}  // namespace

std::string_view ChainSalt() { return IMTEST_CHAIN_SALT; }

ValueWithFailure<KeyAndChainCode> BuildKeyBySeed(ByteView seed, ByteView salt) {
  auto [okm, err] = crypto::HkdfSha256(seed, salt, {}, kBlock);
  if (err) return {{}, err};
  return {SplitKeyAndChainCode(okm), {}};
}

ValueWithFailure<KeyAndChainCode> HkdfChainCodeNew(ByteView master, ByteView salt, std::uint64_t index) {
  // Indices past kHkdfChainLimit use the info-based form, so the read below never asks for more
  // than 100 * 64 bytes.
  if (index > kHkdfChainLimit) return HkdfChainCodeNewV3(master, salt, index);
  if (index == 0) return {{}, Failure("hkdf chain index must be at least 1")};
  // Reading the stream block by block keeps the last block: the tail of one long read.
  auto [okm, err] = crypto::HkdfSha256(master, salt, {}, index * kBlock);
  // Whatever failure HkdfSha256 reported is replaced by the fixed ErrHkdfChainRead text.
  if (err) return {{}, Failure(std::string(ErrHkdfChainRead))};
  // Example: index 2 reads 128 bytes and keeps bytes 64 to 127, key first and chain code second.
  return {SplitKeyAndChainCode(ByteView(okm).last(kBlock)), {}};
}

ValueWithFailure<KeyAndChainCode> HkdfChainCodeNewV3(ByteView master, ByteView salt, std::uint64_t index) {
  // With the index as info, every index gets its own 64-byte output, and no earlier block is read.
  const auto info = Uint64ToBytes(index);
  auto [okm, err] = crypto::HkdfSha256(master, salt, info, kBlock);
  if (err) return {{}, Failure(std::string(ErrHkdfChainRead))};
  return {SplitKeyAndChainCode(okm), {}};
}

ValueWithError<KeyPair> GenerateKeyPair(ByteView rand) {
  // Bytes past the first 32 are ignored.
  if (rand.size() < kHalf) return {{}, Fail(ERROR_code_size_too_small)};
  KeyPair pair;
  pair.PrivateKey = Key(rand.first(kHalf));
  auto [publicKey, err] = crypto::X25519PublicKey(pair.PrivateKey.bytes);
  if (err) return {{}, SystemFail(err)};
  pair.PublicKey = Key(publicKey);
  return {pair, Success()};
}

ValueWithFailure<crypto::Ed25519Pair> ChainNetKeyPair(ByteView entropy) {
  auto [seed, err] = ChainBlockKey(entropy, kNetKeyBlock);
  if (err) return {{}, err};
  return crypto::Ed25519KeyPair(seed);
}

ValueWithError<KeyPair> ChainDHKeyPair(ByteView entropy) {
  auto [blockKey, err] = ChainBlockKey(entropy, kDHKeyBlock);
  // A chain failure is wrapped as a system failure to fit the ValueWithError result.
  if (err) return {{}, SystemFail(err)};
  return GenerateKeyPair(blockKey);
}

}  // namespace keystore::keytree
