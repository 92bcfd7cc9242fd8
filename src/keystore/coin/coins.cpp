/*
 * Registers a builder for every coin name the registry knows and gives each name its purpose.
 * RegisterCoinBuilders registers the two own coins first, whose names and types come from
 * settings, each with its dedicated builder. It then registers every table row with a CoinBuilder
 * made from the row's CoinForm. PurposeOf decides by comparing names and does not consult the
 * table.
 */
#include "keystore/coin/coins.h"

#include <memory>

#include "keystore/coin/bitcoin.h"
#include "keystore/coin/coin_builder.h"
#include "keystore/coin/default_coin.h"
#include "keystore/coin/ethereum.h"
#include "keystore/coin/filecoin.h"
#include "keystore/coin/registry.h"
#include "keystore/coin/ripple.h"
#include "keystore/coin/settings.h"
#include "keystore/coin/solana.h"

namespace keystore::coin {
namespace {

// The top bit marks a hardened number: kHardened | 44 is 0x8000002C.
constexpr std::uint32_t kPurposeBip44 = kHardened | 44;
constexpr std::uint32_t kPurposeBip49 = kHardened | 49;
constexpr std::uint32_t kPurposeBip84 = kHardened | 84;
constexpr std::uint32_t kPurposeBip86 = kHardened | 86;

// Bitcoin, Litecoin and Dogecoin keys and addresses.
constexpr std::uint8_t kBtcWif = 0x80;
constexpr std::uint8_t kLtcWif = 0xB0;
constexpr std::uint8_t kDogeWif = 0x9E;

// A row holds only what registration needs: the name, the hardened type number and the CoinForm
// its builder is made from.
struct TableRow {
  std::string_view name;
  std::uint32_t type;
  CoinForm form;
};

constexpr KeyForm Wif(std::uint8_t version) { return {KeyScheme::Wif, version}; }
constexpr KeyForm kScalar33{KeyScheme::Scalar33, 0};
constexpr KeyForm kScalar65{KeyScheme::Scalar65, 0};
constexpr KeyForm kEd25519{KeyScheme::Ed25519, 0};

// One form shared by the five Ethereum-style rows: ETH, ETC, BNB, AVAX and MATIC.
constexpr CoinForm kEthereum{kScalar65, EthereumAddress, TextForm::Eip55};

// The SOL row uses kSolanaName, the same constant the Solana checks in create_address compare
// against, so the name and those checks cannot drift apart.
constexpr TableRow kTable[] = {
    {"BTC", kHardened | 0, {Wif(kBtcWif), [](ByteView k) { return P2pkhAddress(0x00, k); }, TextForm::Base58}},
    {"BTC_NestedSegWit",
     kHardened | 0,
     {Wif(kBtcWif), [](ByteView k) { return NestedSegwitAddress(0x05, k); }, TextForm::Base58}},
    {"BTC_NativeSegWit", kHardened | 0, {Wif(kBtcWif), NativeSegwitAddress, TextForm::Text}},
    {"BTC_Taproot", kHardened | 0, {Wif(kBtcWif), TaprootAddress, TextForm::Text}},
    {"LTC", kHardened | 2, {Wif(kLtcWif), [](ByteView k) { return P2pkhAddress(0x30, k); }, TextForm::Base58}},
    {"LTC_NestedSegWit",
     kHardened | 2,
     {Wif(kLtcWif), [](ByteView k) { return NestedSegwitText(0x32, k); }, TextForm::Text}},
    {"DOGE", kHardened | 3, {Wif(kDogeWif), [](ByteView k) { return P2pkhAddress(0x1E, k); }, TextForm::Base58}},
    {"BCH", kHardened | 145, {Wif(kBtcWif), CashAddrAddress, TextForm::Text}},
    {"ETH", kHardened | 60, kEthereum},
    {"ETC", kHardened | 61, kEthereum},
    {"BNB", kHardened | 60, kEthereum},
    {"AVAX", kHardened | 60, kEthereum},
    {"MATIC", kHardened | 60, kEthereum},
    {"TRX", kHardened | 195, {kScalar65, TronAddress, TextForm::Base58}},
    {"XRP", kHardened | 144, {kScalar33, RippleAddress, TextForm::Text}},
    {"FIL", kHardened | 461, {kScalar33, FilecoinAddress, TextForm::Text}},
    {kSolanaName, kHardened | 501, {kEd25519, SolanaAddress, TextForm::Base58}},
};

}  // namespace

void RegisterCoinBuilders() {
  const CoinTypeCustom custom = GetCoinTypeCustom();
  // The two own coins go in first, under the names and types their settings give, with
  // DefaultCoinBuilder and KeyAgreementBuilder rather than a CoinBuilder.
  RegisterCoinTypeAddress(custom.name, custom.type, std::make_shared<DefaultCoinBuilder>());
  RegisterCoinTypeAddress(GetCoinNameCustomDH(), GetCoinTypeCustomDH(), std::make_shared<KeyAgreementBuilder>());
  for (const TableRow& row : kTable) {
    // Each row gets a separate CoinBuilder built from its form, even where rows share a form.
    RegisterCoinTypeAddress(row.name, row.type, std::make_shared<CoinBuilder>(row.form));
  }
}

std::uint32_t PurposeOf(std::string_view coinName) {
  // Only exact names match, and both nested SegWit names share 49'; every unlisted name, own coins
  // included, gets 44'.
  if (coinName == "BTC_NestedSegWit" || coinName == "LTC_NestedSegWit") return kPurposeBip49;
  if (coinName == "BTC_NativeSegWit") return kPurposeBip84;
  if (coinName == "BTC_Taproot") return kPurposeBip86;
  return kPurposeBip44;
}

}  // namespace keystore::coin
