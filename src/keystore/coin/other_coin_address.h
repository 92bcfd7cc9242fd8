#pragma once
// The address value of the coins of the coin table: its bytes, and the text
// form the coin writes them in. The own coins' address is AddressCoin.
#include <string>

#include "keystore/common/bytes.h"
#include "keystore/records/address.h"

namespace keystore::coin {

enum class TextForm {
  Base58,  // Base58 of the bytes; B58String gives the same text
  Text,    // the bytes are the text already
  Eip55,   // "0x" and the last 20 bytes in EIP-55 mixed case
};

std::string AddressText(TextForm form, ByteView bytes);

class OtherCoinAddress final : public AddressInterface {
 public:
  OtherCoinAddress(TextForm form, keystore::Bytes bytes) : form_(form), bytes_(std::move(bytes)) {}

  std::string String() const override { return AddressText(form_, bytes_); }
  std::string B58String() const override { return form_ == TextForm::Base58 ? String() : std::string(); }
  keystore::Bytes Bytes() const override { return bytes_; }
  keystore::Bytes Data() const override { return bytes_; }

 private:
  TextForm form_;
  keystore::Bytes bytes_;
};

}  // namespace keystore::coin
