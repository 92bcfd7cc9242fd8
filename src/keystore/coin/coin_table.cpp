/*
 * Holds the coin table as a constant array and answers lookups in it by name. Each row joins a
 * name to its hardened purpose and coin type, the road its keys take, a CoinForm and the way its
 * private key is written. A CoinForm in turn pairs a KeyForm with an address maker and the text
 * form of its bytes. Lookups scan in order and return the first row whose name matches, and
 * PurposeOf and RoadOf fall back to 44' and the BIP-32 tree for other names.
 */
#include "keystore/coin/coin_table.h"

#include "keystore/coin/bitcoin.h"
#include "keystore/coin/ethereum.h"
#include "keystore/coin/filecoin.h"
#include "keystore/coin/ripple.h"
#include "keystore/coin/solana.h"
#include "keystore/keytree/bip32.h"

namespace keystore::coin {
namespace {

using keytree::Hardened;
using Road = DerivationRoad;
using Prk = PrivateKeyText;

// Hardened numbers, with the top bit set, as the BIP-32 tree takes purposes.
constexpr std::uint32_t kBip44 = Hardened(44);
constexpr std::uint32_t kBip49 = Hardened(49);
constexpr std::uint32_t kBip84 = Hardened(84);
constexpr std::uint32_t kBip86 = Hardened(86);

// Bitcoin, Litecoin and Dogecoin keys and addresses.
constexpr std::uint8_t kBtcWif = 0x80;
constexpr std::uint8_t kLtcWif = 0xB0;
constexpr std::uint8_t kDogeWif = 0x9E;

// A WIF key scheme with its version byte; the other schemes take no version and carry 0.
constexpr KeyForm Wif(std::uint8_t version) { return {KeyScheme::Wif, version}; }
constexpr KeyForm kScalar33{KeyScheme::Scalar33, 0};
constexpr KeyForm kScalar65{KeyScheme::Scalar65, 0};
constexpr KeyForm kEd25519{KeyScheme::Ed25519, 0};

// One form per kind of address.
constexpr CoinForm kBtcP2pkh{Wif(kBtcWif), [](ByteView k) { return P2pkhAddress(0x00, k); }, TextForm::Base58};
// The lambdas fix the version byte that the maker puts before the hash, since the address maker
// slot takes only the public key.
constexpr CoinForm kBtcNested{Wif(kBtcWif), [](ByteView k) { return NestedSegwitAddress(0x05, k); }, TextForm::Base58};
constexpr CoinForm kBtcNative{Wif(kBtcWif), NativeSegwitAddress, TextForm::Text};
constexpr CoinForm kBtcTaproot{Wif(kBtcWif), TaprootAddress, TextForm::Text};
constexpr CoinForm kLtcP2pkh{Wif(kLtcWif), [](ByteView k) { return P2pkhAddress(0x30, k); }, TextForm::Base58};
// This maker already returns Base58 text, so its bytes take TextForm::Text, unlike BTC nested
// SegWit, which keeps raw bytes with TextForm::Base58.
constexpr CoinForm kLtcNested{Wif(kLtcWif), [](ByteView k) { return NestedSegwitText(0x32, k); }, TextForm::Text};
constexpr CoinForm kDogeP2pkh{Wif(kDogeWif), [](ByteView k) { return P2pkhAddress(0x1E, k); }, TextForm::Base58};
constexpr CoinForm kCashAddr{Wif(kBtcWif), CashAddrAddress, TextForm::Text};
constexpr CoinForm kEthereum{kScalar65, EthereumAddress, TextForm::Eip55};
constexpr CoinForm kTron{kScalar65, TronAddress, TextForm::Base58};
constexpr CoinForm kRipple{kScalar33, RippleAddress, TextForm::Text};
constexpr CoinForm kFilecoin{kScalar33, FilecoinAddress, TextForm::Text};
constexpr CoinForm kSolana{kEd25519, SolanaAddress, TextForm::Base58};

// ETH, BNB, AVAX and MATIC carry the same purpose, type 60', road and form, so their rows differ
// only by name; SOL is the one row on the SLIP-0010 road.
constexpr CoinRow kTable[] = {
    {"BTC", kBip44, Hardened(0), Road::Bip32Tree, kBtcP2pkh, Prk::Base58},
    {"BTC_NestedSegWit", kBip49, Hardened(0), Road::Bip32Tree, kBtcNested, Prk::Base58},
    {"BTC_NativeSegWit", kBip84, Hardened(0), Road::Bip32Tree, kBtcNative, Prk::Base58},
    {"BTC_Taproot", kBip86, Hardened(0), Road::Bip32Tree, kBtcTaproot, Prk::Base58},
    {"LTC", kBip44, Hardened(2), Road::Bip32Tree, kLtcP2pkh, Prk::Base58},
    {"LTC_NestedSegWit", kBip49, Hardened(2), Road::Bip32Tree, kLtcNested, Prk::Base58},
    {"DOGE", kBip44, Hardened(3), Road::Bip32Tree, kDogeP2pkh, Prk::Base58},
    {"BCH", kBip44, Hardened(145), Road::Bip32Tree, kCashAddr, Prk::Base58},
    {"ETH", kBip44, Hardened(60), Road::Bip32Tree, kEthereum, Prk::Hex},
    {"ETC", kBip44, Hardened(61), Road::Bip32Tree, kEthereum, Prk::Hex},
    {"BNB", kBip44, Hardened(60), Road::Bip32Tree, kEthereum, Prk::Hex},
    {"AVAX", kBip44, Hardened(60), Road::Bip32Tree, kEthereum, Prk::Hex},
    {"MATIC", kBip44, Hardened(60), Road::Bip32Tree, kEthereum, Prk::Hex},
    {"TRX", kBip44, Hardened(195), Road::Bip32Tree, kTron, Prk::Hex},
    {"XRP", kBip44, Hardened(144), Road::Bip32Tree, kRipple, Prk::Hex},
    {"FIL", kBip44, Hardened(461), Road::Bip32Tree, kFilecoin, Prk::Hex},
    {"SOL", kBip44, Hardened(501), Road::Slip10, kSolana, Prk::Base58},
};

}  // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const CoinRow> CoinTable() { return kTable; }

// Names are compared exactly, with no case folding; the first match wins.
const CoinRow* FindCoinRow(std::string_view coinName) {
  for (const CoinRow& row : kTable) {
    if (row.name == coinName) return &row;
  }
  return nullptr;
}

std::uint32_t PurposeOf(std::string_view coinName) {
  const CoinRow* row = FindCoinRow(coinName);
  return row != nullptr ? row->purpose : kBip44;
}

DerivationRoad RoadOf(std::string_view coinName) {
  const CoinRow* row = FindCoinRow(coinName);
  return row != nullptr ? row->road : DerivationRoad::Bip32Tree;
}

}  // namespace keystore::coin
