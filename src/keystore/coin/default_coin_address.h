#pragma once
// The default coin's address: the prefix as text, then a hash with its
// checksum, then the prefix length as one byte.
//   short form: prefix | RIPEMD-160(SHA-256(key)) | 4 bytes of SHA-256(SHA-256(prefix | hash)) | P
//   long form:  prefix | SHA-256(SHA-256(key))    | 4 bytes of SHA-256(RIPEMD-160(prefix | hash)) | P
#include <optional>
#include <string>
#include <string_view>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"
#include "keystore/records/address.h"

namespace keystore::coin {

inline constexpr std::size_t kMaxPrefixSize = 255;  // its length is one byte

class AddressCoin final : public AddressInterface {
 public:
  explicit AddressCoin(keystore::Bytes bytes) : bytes_(std::move(bytes)) {}

  // The prefix, then Base58 of hash and checksum, then Base58 of the last byte.
  std::string String() const override;
  std::string B58String() const override { return String(); }
  keystore::Bytes Bytes() const override { return bytes_; }
  // The hash; empty when the bytes are too short to hold one.
  keystore::Bytes Data() const override;
  std::string GetPre() const;

 private:
  // The prefix length, when the bytes are long enough to hold that prefix.
  std::optional<std::size_t> PrefixSize() const;

  keystore::Bytes bytes_;
};

ValueWithFailure<Bytes> BuildAddr_old(std::string_view prefix, ByteView publicKey);
ValueWithFailure<Bytes> BuildAddr(std::string_view prefix, ByteView publicKey);

}  // namespace keystore::coin
