#pragma once
// The coin table: every coin but the system's own two (whose names and types
// are settings), each with all that sets it apart in one row, so that adding a
// coin is adding a row.
#include <cstdint>
#include <span>
#include <string_view>

#include "keystore/coin/generic_builder.h"
#include "keystore/coin/private_key_text.h"

namespace keystore::coin {

// How a coin's keys come from the mnemonic.
enum class DerivationRoad {
  Bip32Tree,  // the BIP-32 tree of the BIP-39 seed, at purpose / coin type / 0' / 0 / index
  Slip10,     // SLIP-0010 for Ed25519 from the BIP-39 seed, at m/purpose'/coinType'/0'/index'
};

struct CoinRow {
  std::string_view name;
  std::uint32_t purpose;  // hardened, as the BIP-32 tree takes it
  std::uint32_t type;     // hardened: the registered coin type number
  DerivationRoad road;
  CoinForm form;  // key scheme, address maker and address text form of its builder
  PrivateKeyText privateKeyText;
};

// The rows in registration order.
std::span<const CoinRow> CoinTable();
// The row of a coin name; none for the own coins and for names outside the table.
const CoinRow* FindCoinRow(std::string_view coinName);

// The purpose of a coin name: its row's, else 44'.
std::uint32_t PurposeOf(std::string_view coinName);
// The road of a coin name: its row's, else the BIP-32 tree.
DerivationRoad RoadOf(std::string_view coinName);

}  // namespace keystore::coin
