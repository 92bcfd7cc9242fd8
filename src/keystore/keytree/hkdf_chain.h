#pragma once
// HKDF-SHA256 chains: the road from a key store's seed to its network and
// key-agreement keys, apart from the BIP-32 tree.
#include <cstdint>
#include <string_view>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"
#include "keystore/crypto/curve25519.h"
#include "keystore/keytree/key_and_chain_code.h"
#include "keystore/records/key.h"
#include "keystore/result/error.h"

namespace keystore::keytree {

// Index of the last block read from the stream; beyond it the index is the info.
inline constexpr std::uint64_t kHkdfChainLimit = 100;
inline constexpr std::uint64_t kNetKeyBlock = 1;
inline constexpr std::uint64_t kDHKeyBlock = 2;
inline constexpr std::string_view ErrHkdfChainRead = "hkdf chain read hash fail";

// The salt of every key store's chains, fixed at build time (IMTEST_CHAIN_SALT).
std::string_view ChainSalt();

// HKDF-SHA256(seed, salt, no info): the first 32 bytes and the next 32.
ValueWithFailure<KeyAndChainCode> BuildKeyBySeed(ByteView seed, ByteView salt);
// Block `index` (from 1) of 64 bytes of HKDF-SHA256(master, salt, no info);
// beyond the limit, HkdfChainCodeNewV3. Index 0 names no block and fails.
ValueWithFailure<KeyAndChainCode> HkdfChainCodeNew(ByteView master, ByteView salt, std::uint64_t index);
// 64 bytes of HKDF-SHA256(master, salt, info = index as 8 bytes little-endian).
ValueWithFailure<KeyAndChainCode> HkdfChainCodeNewV3(ByteView master, ByteView salt, std::uint64_t index);

// An X25519 pair: the first 32 bytes as the private key, as they are, and
// their image of the base point; 40012 and zero keys for fewer than 32 bytes.
ValueWithError<KeyPair> GenerateKeyPair(ByteView rand);

// The keys a key store grows from its seed's entropy: the chain's root is
// BuildKeyBySeed(entropy, chain salt); the Ed25519 seed of the network pair
// is the key of block 1, the X25519 private key of the key-agreement pair the
// key of block 2. ChainDHKeyPair gives a failure of the chain as code 2.
ValueWithFailure<crypto::Ed25519Pair> ChainNetKeyPair(ByteView entropy);
ValueWithError<KeyPair> ChainDHKeyPair(ByteView entropy);

}  // namespace keystore::keytree
