#pragma once
// The network address of a peer: the double SHA-256 of its Ed25519 public
// key, shown as Base58 text.
#include <cstddef>
#include <string>

#include "keystore/common/bytes.h"
#include "support/failure.h"

namespace netid {

using keystore::Bytes;
using keystore::ByteView;

inline constexpr std::size_t kAddrByteLength = 32;

// A byte string; kAddrByteLength bytes when made by BuildAddr.
struct AddressNet {
  Bytes bytes;

  // Base58 with the Bitcoin alphabet and no checksum (empty for no bytes),
  // through the process-wide text cache.
  std::string B58String() const;

  friend bool operator==(const AddressNet&, const AddressNet&) = default;
};

// SHA-256 of SHA-256 of the public key.
support::ValueWithFailure<AddressNet> BuildAddr(ByteView pubKey);

}  // namespace netid
