#pragma once
// The bounds of a wallet file's fields, checked before a loaded file costs
// any work: a hostile file must not make a load or a password check run for
// hours, nor an address text grow without end. A failure names the field.
#include "keystore/common/results.h"
#include "keystore/file/wallet_proto.h"

namespace keystore::file {

// Salt 16 bytes, Rounds within kMinRounds..kMaxRounds, check hashes, sealed values, texts and addresses within their sizes, a Version
// this program knows; in a wallet also both collections, which every
// complete save writes.
Failure CheckLimits(const ::protobuf::Wallet& message);
Failure CheckLimits(const ::protobuf::Keystore& message);

inline constexpr std::uint64_t kMinRounds = 1'000;
inline constexpr std::uint64_t kMaxRounds = 100'000'000;

}  // namespace keystore::file
