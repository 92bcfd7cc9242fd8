#pragma once
// Addresses of the Bitcoin family from a secp256k1 public key (33 or 65
// bytes, hashed as given): Base58Check bytes of P2PKH and of P2SH-wrapped
// P2WPKH, and the texts of native SegWit, Taproot (BIP-86) and CashAddr.
#include <cstdint>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"

namespace keystore::coin {

// Version, Hash160(key), checksum: 25 bytes.
ValueWithFailure<Bytes> P2pkhAddress(std::uint8_t version, ByteView publicKey);
// Version, Hash160(0x00 0x14 Hash160(key)), checksum: 25 bytes.
ValueWithFailure<Bytes> NestedSegwitAddress(std::uint8_t version, ByteView publicKey);
// The Base58 text of those bytes.
ValueWithFailure<Bytes> NestedSegwitText(std::uint8_t version, ByteView publicKey);
// Bech32, "bc", witness version 0, Hash160(key).
ValueWithFailure<Bytes> NativeSegwitAddress(ByteView publicKey);
// Bech32m, "bc", witness version 1, the BIP-86 output key.
ValueWithFailure<Bytes> TaprootAddress(ByteView publicKey);
// CashAddr P2PKH of Hash160(key) with the checksum over "bitcoincash",
// written without the prefix and colon.
ValueWithFailure<Bytes> CashAddrAddress(ByteView publicKey);

}  // namespace keystore::coin
