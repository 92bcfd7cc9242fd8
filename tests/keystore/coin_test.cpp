// Coin addresses: the default coin's form, every builder of the registry,
// private key texts.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "keystore/coin/coin_keys.h"
#include "keystore/coin/coin_table.h"
#include "keystore/coin/default_coin_address.h"
#include "keystore/coin/private_key_text.h"
#include "keystore/coin/registry.h"
#include "keystore/coin/settings.h"
#include "keystore/encoding/base58.h"
#include "keystore/keytree/bip32.h"

namespace keystore::coin {
namespace {

using testing::ReadVectors;
using testing::Unhex;

// The twelve-word test phrase from which MnemonicCoinKeys derives every coin's keys below; the
// fixture addresses are computed from it.
const std::string kZeroWords =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// The public key 00 01 02 ... 1F.
Bytes CountingKey() {
  // Each byte holds its own index, giving a fixed 32-byte key whose addresses can be written down.
  Bytes key(32);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
  return key;
}

// Looks the coin up by its exact name; a missing entry is recorded as a test failure naming the
// coin.
const CoinTypeAddressFactoryInterface& Builder(std::string_view name) {
  const auto builder = GetCoinTypeFactory(name);
  EXPECT_TRUE(builder) << name;
  return *builder;
}

TEST(AddressCoinTest, ShortFormOfTheCountingKey) {
  auto [bytes, err] = BuildAddr_old("Test", CountingKey());
  ASSERT_FALSE(err);
  // The short form is the prefix bytes ("Test" is 54657374), the 20-byte Data, a 4-byte checksum
  // and a final byte holding the prefix length, here 04. That makes 4 + 20 + 4 + 1 = 29 bytes, the
  // size the QVZ row of StoredBytesAndTextForms expects.
  EXPECT_EQ(support::Hex(bytes), "54657374ea4beb47def8492389a1e16634795441e1b87245480290a304");
  const AddressCoin address(bytes);
  // String keeps the prefix readable at the front and ends with the length byte encoded on its own
  // in Base58: 4 becomes "5".
  EXPECT_EQ(address.String(), "TestNMr4qaDM5LsUSd2iU3tcPdZyTjsGgPKZU5");
  EXPECT_EQ(address.B58String(), address.String());
  EXPECT_EQ(address.GetPre(), "Test");
  EXPECT_EQ(support::Hex(address.Data()), "ea4beb47def8492389a1e16634795441e1b87245");
  EXPECT_EQ(address.Bytes(), bytes);
  // The builder's own text is Base58 of everything, prefix included.
  EXPECT_EQ(Builder("QVZ").GetAddressStr(bytes), encoding::Base58Encode(bytes));
}

TEST(AddressCoinTest, LongFormOfTheCountingKey) {
  auto [bytes, err] = BuildAddr("Test", CountingKey());
  ASSERT_FALSE(err);
  // The long form is 41 bytes for the same 4-byte prefix, 12 more than the short form, because
  // Data grows from 20 to 32 bytes.
  EXPECT_EQ(bytes.size(), 41u);
  EXPECT_EQ(AddressCoin(bytes).String(), "TestMmbHiFyAVZvJU9EiEGurLsxLcwair3jFDoMzMnfAnmh1nP32G5");
  EXPECT_EQ(AddressCoin(bytes).Data().size(), 32u);
}

TEST(AddressCoinTest, PrefixLengthsAtTheEdges) {
  struct Case {
    std::string prefix;
    std::string textEnd;
  };
  // The last byte is the prefix length and is encoded separately at the end of the text, so its
  // Base58 digits show directly. 0 is "1" and 1 is "2"; 57 is "z", the last one-digit value; 58
  // needs two digits, "21"; and 255 = 4 × 58 + 23 gives "5Q".
  const std::vector<Case> cases = {
      {"", "1"},                     // P = 0: the last byte is a zero
      {"T", "2"},                    // P = 1
      {std::string(57, 'p'), "z"},   // the last single character
      {std::string(58, 'p'), "21"},  // two characters from here on
      {std::string(255, 'p'), "5Q"},
  };
  for (const auto& c : cases) {
    auto [bytes, err] = BuildAddr_old(c.prefix, CountingKey());
    ASSERT_FALSE(err) << c.prefix.size();
    EXPECT_EQ(bytes.size(), c.prefix.size() + 25);
    EXPECT_EQ(bytes.back(), c.prefix.size());
    const AddressCoin address(bytes);
    EXPECT_TRUE(address.String().starts_with(c.prefix));
    EXPECT_TRUE(address.String().ends_with(c.textEnd)) << c.prefix.size() << " " << address.String();
    EXPECT_EQ(address.GetPre(), c.prefix);
  }
  // Without a prefix the same hash gives text that differs from the "Test" one beyond the missing
  // prefix, because the final bytes depend on the prefix.
  EXPECT_EQ(AddressCoin(BuildAddr_old("", CountingKey()).value).String(), "NMr4qaDM5LsUSd2iU3tcPdZyTjsJEjYf31");
  // One byte cannot hold a longer prefix.
  EXPECT_TRUE(BuildAddr_old(std::string(256, 'p'), CountingKey()).err);
  EXPECT_TRUE(BuildAddr(std::string(256, 'p'), CountingKey()).err);
}

TEST(AddressCoinTest, BytesOfNoKnownShape) {
  // Bytes that fit no layout still print; an empty input gives empty text, prefix and Data.
  const AddressCoin empty{Bytes{}};
  EXPECT_EQ(empty.String(), "");
  EXPECT_EQ(empty.GetPre(), "");
  EXPECT_TRUE(empty.Data().empty());
  // A last byte that claims more prefix than there are bytes.
  const AddressCoin claimsTooMuch{Bytes{'a', 'b', 9}};
  // A length byte of 9 in a three-byte input cannot be split, so String falls back to Base58 of
  // all bytes and neither prefix nor Data is read.
  EXPECT_EQ(claimsTooMuch.String(), encoding::Base58Encode(Bytes{'a', 'b', 9}));
  EXPECT_EQ(claimsTooMuch.GetPre(), "");
  EXPECT_TRUE(claimsTooMuch.Data().empty());
  // Prefix and length byte, but no room for hash and checksum.
  EXPECT_TRUE(AddressCoin(Bytes{'a', 'b', 2}).Data().empty());
  // The prefix is read from the length byte alone, even when nothing is left for the hash and
  // checksum.
  EXPECT_EQ(AddressCoin(Bytes{'a', 'b', 2}).GetPre(), "ab");
}

// Coin type numbers set the BIP-32 hardened bit 0x80000000 on top of the BIP-44 coin number, so
// ETH's 0x8000003C is 60. Script variants such as BTC_Taproot share their chain's number, and BNB,
// AVAX and MATIC share ETH's. The key-agreement coin QVZ_DH takes the number after QVZ.
TEST(CoinRegistryTest, SettingsAndTheNineteenNamesInOrder) {
  EXPECT_EQ(GetCoinTypeCustom().name, "QVZ");
  EXPECT_EQ(GetCoinTypeCustom().type, 0x800002DDu);
  EXPECT_EQ(GetCoinNameCustomDH(), "QVZ_DH");
  EXPECT_EQ(GetCoinTypeCustomDH(), 0x800002DEu);
  EXPECT_TRUE(ShortAddress());
  EXPECT_TRUE(HkdfChain());
  const std::vector<std::pair<std::string, std::uint32_t>> table = {
      {"QVZ", 0x800002DD},
      {"QVZ_DH", 0x800002DE},
      {"BTC", 0x80000000},
      {"BTC_NestedSegWit", 0x80000000},
      {"BTC_NativeSegWit", 0x80000000},
      {"BTC_Taproot", 0x80000000},
      {"LTC", 0x80000002},
      {"LTC_NestedSegWit", 0x80000002},
      {"DOGE", 0x80000003},
      {"BCH", 0x80000091},
      {"ETH", 0x8000003C},
      {"ETC", 0x8000003D},
      {"BNB", 0x8000003C},
      {"AVAX", 0x8000003C},
      {"MATIC", 0x8000003C},
      {"TRX", 0x800000C3},
      {"XRP", 0x80000090},
      {"FIL", 0x800001CD},
      {"SOL", 0x800001F5},
  };
  std::vector<std::string> names;
  for (const auto& [name, type] : table) {
    names.push_back(name);
    EXPECT_EQ(GetCoinTypeNumber(name), type) << name;
    EXPECT_TRUE(GetCoinTypeFactory(name)) << name;
  }
  const auto registered = RegisteredCoinNames();
  // The registry may hold more names than the table, such as those added by other tests, but its
  // first 19 must be these, in this order.
  ASSERT_GE(registered.size(), names.size());
  EXPECT_EQ(std::vector<std::string>(registered.begin(), registered.begin() + 19), names);
  // Lookup is case sensitive, and unknown names give an empty result.
  EXPECT_FALSE(GetCoinTypeFactory("btc"));
  EXPECT_FALSE(GetCoinTypeNumber("NOPE"));
}

TEST(CoinRegistryTest, RegisteringANameAgainReplacesBoth) {
  RegisterCoinTypeAddress("TEST_AGAIN", 1, GetCoinTypeFactory("BTC"));
  RegisterCoinTypeAddress("TEST_AGAIN", 2, GetCoinTypeFactory("ETH"));
  // The second registration replaces both the number and the factory, not just one of them.
  EXPECT_EQ(GetCoinTypeNumber("TEST_AGAIN"), 2u);
  EXPECT_EQ(GetCoinTypeFactory("TEST_AGAIN"), GetCoinTypeFactory("ETH"));
}

TEST(CoinRegistryTest, Purposes) {
  // Purposes are hardened BIP numbers: 0x31 is 49 for nested SegWit, 0x54 is 84 for native SegWit
  // and 0x56 is 86 for Taproot. Any other name, known or not, falls back to 0x2C, which is 44.
  EXPECT_EQ(PurposeOf("BTC_NestedSegWit"), 0x80000031u);
  EXPECT_EQ(PurposeOf("LTC_NestedSegWit"), 0x80000031u);
  EXPECT_EQ(PurposeOf("BTC_NativeSegWit"), 0x80000054u);
  EXPECT_EQ(PurposeOf("BTC_Taproot"), 0x80000056u);
  for (const char* name : {"QVZ", "BTC", "LTC", "ETH", "XRP", "anything"}) EXPECT_EQ(PurposeOf(name), 0x8000002Cu);
}

// Every coin of the fixture, from the test phrase: address, and both keys
// where the fixture names them.
TEST(CoinBuilderTest, AddressesOfTheTestPhrase) {
  // Each fixture entry names a coin, an account index and the expected address, and for some coins
  // also the expected public and private key texts.
  for (const auto& v : ReadVectors("coin-addresses.json")) {
    const std::string name = v.at("coin");
    const std::uint32_t index = v.at("index");
    const auto [keys, keysErr] = MnemonicCoinKeys(name, kZeroWords, index);
    ASSERT_TRUE(keysErr.CheckSuccess()) << name << keysErr;
    auto [address, err] = Builder(name).BuildAddress("Test", keys.publicKey);
    ASSERT_TRUE(err.CheckSuccess()) << name << err;
    EXPECT_EQ(address->String(), v.at("address").get<std::string>()) << name << " " << index;
    // For QVZ names GetAddressStr is Base58 of all stored bytes; for every other coin it is the
    // address text itself.
    EXPECT_EQ(Builder(name).GetAddressStr(address->Bytes()),
              name.starts_with("QVZ") ? encoding::Base58Encode(address->Bytes()) : address->String())
        << name;
    if (v.contains("public_key")) {
      EXPECT_EQ(support::Hex(keys.publicKey), v.at("public_key").get<std::string>()) << name;
      EXPECT_EQ(CoinTypeAddressPrkBytesToString(keys.privateKey, name), v.at("private_key").get<std::string>()) << name;
    }
  }
}

TEST(CoinBuilderTest, StoredBytesAndTextForms) {
  // `bytes` is the stored size, or 0 where the stored bytes are the address text itself, as in the
  // SegWit, Taproot, BCH, XRP and FIL rows; `base58` marks coins whose B58String is not empty.
  struct Case {
    std::string coin;
    std::size_t bytes;  // 0: the text itself
    bool base58;        // B58String equals the text
  };
  const std::vector<Case> cases = {
      {"BTC", 25, true},
      {"BTC_NestedSegWit", 25, true},
      {"BTC_NativeSegWit", 0, false},
      {"BTC_Taproot", 0, false},
      {"LTC", 25, true},
      {"LTC_NestedSegWit", 0, false},
      {"DOGE", 25, true},
      {"BCH", 0, false},
      {"ETH", 20, false},
      {"TRX", 25, true},
      {"XRP", 0, false},
      {"FIL", 0, false},
      {"SOL", 32, true},
      {"QVZ", 29, true},
  };
  for (const auto& c : cases) {
    const KeyPairBytes keys = MnemonicCoinKeys(c.coin, kZeroWords, 3).value;
    auto [address, err] = Builder(c.coin).BuildAddress("Test", keys.publicKey);
    ASSERT_TRUE(err.CheckSuccess()) << c.coin;
    const Bytes bytes = address->Bytes();
    if (c.bytes == 0) {
      // For coins stored as text, the bytes must spell out exactly the characters of String.
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), address->String()) << c.coin;
    } else {
      EXPECT_EQ(bytes.size(), c.bytes) << c.coin;
    }
    EXPECT_EQ(address->B58String(), c.base58 ? address->String() : "") << c.coin;
    // NewAddress wraps stored bytes back into the same address.
    EXPECT_EQ(Builder(c.coin).NewAddress(bytes)->String(), address->String()) << c.coin;
  }
  // The Ethereum text of fewer than 20 bytes is padded on the left.
  EXPECT_EQ(Builder("ETH").NewAddress(Unhex("01"))->String(), "0x0000000000000000000000000000000000000001");
}

// Private key bytes as BuildPukAndPrk makes them give the same address back.
TEST(CoinBuilderTest, AddressFromItsOwnPrivateKey) {
  // QVZ_DH is left out because it has no address; it is checked after the loop.
  for (const std::string name :
       {"QVZ", "BTC", "BTC_NestedSegWit", "BTC_NativeSegWit", "BTC_Taproot", "LTC", "LTC_NestedSegWit", "DOGE", "BCH",
        "ETH", "ETC", "BNB", "AVAX", "MATIC", "TRX", "XRP", "FIL", "SOL"}) {
    const KeyPairBytes keys = MnemonicCoinKeys(name, kZeroWords, 0).value;
    auto [built, err] = Builder(name).BuildAddress("Test", keys.publicKey);
    auto [fromPrivate, prkErr] = Builder(name).AddressFromPrivateKey("Test", keys.privateKey);
    ASSERT_TRUE(prkErr.CheckSuccess()) << name << prkErr;
    EXPECT_EQ(fromPrivate.address->String(), built->String()) << name;
    // AddressFromPrivateKey must rebuild the very public key that MnemonicCoinKeys derived, not
    // only an equal address.
    EXPECT_EQ(fromPrivate.publicKey, keys.publicKey) << name;
  }
  // The key-agreement coin reports success yet gives no address and no public key, and NewAddress
  // gives nothing for its 41 bytes.
  auto [none, err] = Builder("QVZ_DH").AddressFromPrivateKey("Test", Bytes(32, 1));
  EXPECT_TRUE(err.CheckSuccess());
  EXPECT_FALSE(none.address);
  EXPECT_TRUE(none.publicKey.empty());
  EXPECT_FALSE(Builder("QVZ_DH").NewAddress(Bytes(41, 1)));
}

TEST(CoinBuilderTest, PublishedPrivateKeys) {
  // The private key 1, compressed and uncompressed WIF: both give the
  // compressed key's address.
  for (const char* wif : {"KwDiBf89QgGbjEhKnhXJuH7LrciVrZi3qYjgd9M7rFU73sVHnoWn",
                          "5HpHagT65TZzG1PH3CSu63k8DbpvD8s5ip4nEB3kEsreAnchuDf"}) {
    // The decoded WIF still carries its version byte and 4-byte checksum; AddressFromPrivateKey
    // takes these bytes whole.
    auto [made, err] = Builder("BTC").AddressFromPrivateKey("", encoding::Base58Decode(wif).value());
    ASSERT_TRUE(err.CheckSuccess()) << wif << err;
    EXPECT_EQ(made.address->String(), "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH") << wif;
    // The public key is always the 33-byte compressed form, even for the uncompressed WIF.
    EXPECT_EQ(made.publicKey.size(), 33u);
  }
  // The example key of EIP-155.
  auto [eth, err] = Builder("ETH").AddressFromPrivateKey("", Bytes(32, 0x46));
  ASSERT_TRUE(err.CheckSuccess());
  EXPECT_EQ(eth.address->String(), "0x9d8A62f656a8d1615C1294fd71e9CFb3E4855A4F");
  // The uncompressed key of 1 hashes differently from the compressed one.
  const auto uncompressed = Unhex(
      "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
      "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8");
  // Given the 65-byte form directly, BuildAddress hashes it as it is, so the address differs from
  // the one above.
  EXPECT_EQ(Builder("BTC").BuildAddress("", uncompressed).value->String(), "1EHNa6Q4Jz2uvNExL497mE43ikXhwF6kZm");
  // The XRP genesis account's master key.
  EXPECT_EQ(Builder("XRP")
                .BuildAddress("", Unhex("0330e7fc9d56bb25d6893ba3f317ae5bcf33b3291bd63db32654a313222f7fd020"))
                .value->String(),
            "rHb9CJAWyB4rj91VRWn96DkukG4bwdtyTh");
}

TEST(CoinBuilderTest, MalformedPrivateKeys) {
  // The compressed WIF of key 1: version 0x80, 32 key bytes, 0x01 and a 4-byte checksum, 38 bytes
  // in all.
  const Bytes wif = encoding::Base58Decode("KwDiBf89QgGbjEhKnhXJuH7LrciVrZi3qYjgd9M7rFU73sVHnoWn").value();
  Bytes badChecksum = wif;
  // Flipping one key bit leaves the checksum stale.
  badChecksum[5] ^= 1;
  // version00 drops the checksum, sets the version to 0 and recomputes the checksum, so only the
  // version is wrong; version12 does the same with 0x12. The message prints the version in
  // hexadecimal, so 0x12 appears as "12".
  Bytes version00(wif.begin(), wif.end() - 4);
  version00[0] = 0x00;
  version00 = encoding::WithChecksum(version00).value;
  Bytes version12 = version00;
  version12[0] = 0x12;
  version12 = encoding::WithChecksum(ByteView(version12).first(version12.size() - 4)).value;
  // Cutting the WIF to 36 bytes fails the length check before any checksum is read. QVZ and SOL
  // private keys are 64 bytes (see KeyFormsOfATreeKey), so 63 and 65 bytes fail with the seed
  // password code, and ETH's 31 bytes fail as no valid secp256k1 key.
  struct Case {
    std::string coin;
    Bytes key;
    ERROR expected;
  };
  const std::vector<Case> cases = {
      {"BTC", Bytes(wif.begin(), wif.begin() + 36), Fail(ERROR_CODE_system_error_self, "invalid WIF length")},
      {"LTC", badChecksum, Fail(ERROR_CODE_system_error_self, "checksum mismatch")},
      {"DOGE", version00, Fail(ERROR_CODE_system_error_self, "unknown version byte: 0")},
      {"BCH", version12, Fail(ERROR_CODE_system_error_self, "unknown version byte: 12")},
      {"QVZ", Bytes(63, 1), Fail(ERROR_code_seed_password_fail)},
      {"SOL", Bytes(65, 1), Fail(ERROR_code_seed_password_fail)},
      {"ETH", Bytes(31, 1), Fail(ERROR_CODE_system_error_self, "invalid secp256k1 private key")},
      {"XRP", Bytes(32, 0), Fail(ERROR_CODE_system_error_self, "invalid secp256k1 private key")},
  };
  for (const auto& c : cases) {
    auto [made, err] = Builder(c.coin).AddressFromPrivateKey("Test", c.key);
    EXPECT_EQ(err, c.expected) << c.coin;
    // A failed read never yields an address.
    EXPECT_FALSE(made.address) << c.coin;
  }
  // Another network's WIF version is taken as it is.
  EXPECT_TRUE(Builder("LTC").AddressFromPrivateKey("", wif).err.CheckSuccess());
}

TEST(CoinBuilderTest, MalformedPublicKeys) {
  // A compressed-key prefix followed by 32 bytes that form no valid point.
  const Bytes offCurve = Unhex("02" + std::string(64, 'f'));
  struct Case {
    std::string coin;
    Bytes key;
    std::string textStart;
  };
  const std::vector<Case> cases = {
      {"ETH", Bytes(10, 4), "pubkey must be 65 bytes (uncompressed) or 33 bytes (compressed), got 10"},
      {"FIL", offCurve, "parse compressed pubkey: "},
      {"TRX", Bytes(65, 4), "ParsePubKey error: "},
      {"BTC", offCurve, "ParsePubKey error: "},
      {"BTC_NestedSegWit", Bytes(20, 2), "ParsePubKey error: "},
      {"BTC_NativeSegWit", offCurve, "ParsePubKey error: "},
      {"BTC_Taproot", Bytes(32, 2), "ParsePubKey error: "},
      {"BCH", Bytes{}, "ParsePubKey error: "},
      {"XRP", offCurve, "ParsePubKey error: "},
      {"SOL", Bytes(33, 2), "ed25519 public key must be 32 bytes"},
  };
  // Every failure uses the same error code, and its text starts with a fixed phrase per coin
  // family followed by the parser's own reason, so only the start is compared.
  for (const auto& c : cases) {
    auto [address, err] = Builder(c.coin).BuildAddress("", c.key);
    EXPECT_EQ(err.Code, ERROR_CODE_system_error_self) << c.coin;
    EXPECT_TRUE(err.Msg.starts_with(c.textStart)) << c.coin << ": " << err.Msg;
    EXPECT_FALSE(address) << c.coin;
  }
  // A compressed key gives the Ethereum address of its full form.
  const KeyPairBytes keys = MnemonicCoinKeys("XRP", kZeroWords, 0).value;
  // ETH accepts XRP's 33-byte compressed key without error; the two keys come from different
  // derivations, so the addresses differ.
  const auto full = Builder("ETH").BuildAddress("", MnemonicCoinKeys("ETH", kZeroWords, 0).value.publicKey).value;
  EXPECT_NE(full->String(), Builder("ETH").BuildAddress("", keys.publicKey).value->String());
  // The compressed generator point and private key 1 give the same Ethereum address, so a
  // compressed key is expanded to its full form before hashing.
  EXPECT_EQ(Builder("ETH")
                .BuildAddress("", Unhex("02"
                                        "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"))
                .value->String(),
            Builder("ETH").AddressFromPrivateKey("", Unhex(std::string(63, '0') + "1")).value.address->String());
}

TEST(CoinBuilderTest, KeyFormsOfATreeKey) {
  // The seed of the first BIP-32 test vector.
  auto [master, err] = keytree::NewMasterKey(Unhex("009e604a6e419cd6a010ed980eea3d8a"));
  ASSERT_FALSE(err);
  struct Case {
    std::string coin;
    std::size_t privateSize, publicSize;
  };
  // WIF coins store 38 private bytes (version, 32 key bytes, 0x01 and a 4-byte checksum) beside a
  // 33-byte compressed key. ETH and TRX use 65-byte uncompressed public keys, and QVZ and SOL keep
  // 64-byte private keys beside 32-byte public keys.
  for (const auto& c : std::vector<Case>{{"QVZ", 64, 32},
                                         {"QVZ_DH", 32, 32},
                                         {"BTC", 38, 33},
                                         {"DOGE", 38, 33},
                                         {"ETH", 32, 65},
                                         {"TRX", 32, 65},
                                         {"XRP", 32, 33},
                                         {"FIL", 32, 33},
                                         {"SOL", 64, 32}}) {
    const auto [keys, keysErr] = Builder(c.coin).BuildPukAndPrk(master);
    ASSERT_TRUE(keysErr.CheckSuccess()) << c.coin;
    EXPECT_EQ(keys.privateKey.size(), c.privateSize) << c.coin;
    EXPECT_EQ(keys.publicKey.size(), c.publicSize) << c.coin;
  }
  // The key-agreement private key is the tree key as it is.
  EXPECT_EQ(support::Hex(Builder("QVZ_DH").BuildPukAndPrk(master).value.privateKey), support::Hex(master.privateKey));
  // WIF bytes: version, key, 0x01, checksum.
  const KeyPairBytes ltc = Builder("LTC").BuildPukAndPrk(master).value;
  // 0xB0 is Litecoin's version byte, and index 33 follows the 32 key bytes at indices 1 to 32.
  EXPECT_EQ(ltc.privateKey[0], 0xB0);
  EXPECT_EQ(ltc.privateKey[33], 0x01);
  EXPECT_TRUE(encoding::ChecksumMatches(ltc.privateKey).value);
}

TEST(PrivateKeyTextTest, FormsAndReadingBack) {
  const Bytes key = Unhex("0c28fca386c7a227600b2fe50b7cae11ec86d3bf1fbe471be89827e19d72aa1d");
  // The WIF example of the Bitcoin wiki (uncompressed).
  const Bytes wif = encoding::Base58Decode("5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ").value();
  // Bitcoin's WIF bytes come back as their Base58 text, and SOL reads Base58 text back into the
  // same bytes.
  EXPECT_EQ(CoinTypeAddressPrkBytesToString(wif, "BTC"), "5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ");
  EXPECT_EQ(
      ToBytes(CoinTypeAddressPrkStringToBytes("5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ", "SOL").value),
      wif);
  for (const char* coin : {"ETH", "ETC", "BNB", "AVAX", "MATIC", "TRX", "XRP", "FIL", "QVZ"}) {
    // These coins write lower-case hex behind 0x, QVZ included.
    EXPECT_EQ(CoinTypeAddressPrkBytesToString(key, coin), "0x" + support::Hex(key)) << coin;
  }
  struct Read {
    std::string text;
    std::string hex;
  };
  // Reading hex takes a 0x or 0X prefix or none, pads an odd digit count with a leading zero (c28
  // becomes 0c28), and turns empty text into empty bytes without error.
  for (const auto& r : std::vector<Read>{
           {"0x0c28", "0c28"}, {"0X0C28", "0c28"}, {"c28", "0c28"}, {"0xabc", "0abc"}, {"", ""}, {"0x", ""}}) {
    auto [bytes, err] = CoinTypeAddressPrkStringToBytes(r.text, "ETH");
    EXPECT_FALSE(err) << r.text;
    EXPECT_EQ(support::Hex(bytes), r.hex) << r.text;
  }
  EXPECT_TRUE(CoinTypeAddressPrkStringToBytes("0xzz", "ETH").err);
  EXPECT_TRUE(CoinTypeAddressPrkStringToBytes("0OIl", "BTC").err);
  EXPECT_TRUE(CoinTypeAddressPrkStringToBytes("0OIl", "BTC").value.empty());
  // Names with no key text form (QVZ_DH, an unregistered coin and the empty name) give empty text,
  // and reading fails with one fixed error.
  for (const char* coin : {"QVZ_DH", "DOT", ""}) {
    EXPECT_TRUE(CoinTypeAddressPrkBytesToString(key, coin).empty()) << coin;
    EXPECT_EQ(CoinTypeAddressPrkStringToBytes("0x00", coin).err, Failure("PrkStringToBytes 未找到实现")) << coin;
  }
}

}  // namespace
}  // namespace keystore::coin
