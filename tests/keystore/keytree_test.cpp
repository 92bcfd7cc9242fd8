/*
 * Checks the key tree code against published vectors and against itself. BIP-32 paths from the
 * fixture file are parsed, then derived from a master key. The generator built from a mnemonic is
 * shown to cache each derived level and reuse it for siblings. HKDF-SHA256 is checked against RFC
 * 5869, and the chain helpers are checked as successive 64-byte slices of one HKDF stream. X25519
 * key pairs built from seed bytes are checked against RFC 7748.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "keystore/crypto/kdf.h"
#include "keystore/keytree/bip32.h"
#include "keystore/keytree/hkdf_chain.h"
#include "keystore/keytree/key_tree_generator.h"

namespace keystore::keytree {
namespace {

using testing::ReadVectors;
using testing::Unhex;

// The mnemonic of 16 zero bytes of entropy: eleven words at position 0, then a last word picked by
// the checksum bits.
const std::string kZeroWords =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

TEST(Bip32Test, PublishedVectorsOneAndTwo) {
  const auto vectors = ReadVectors("bip32.json");
  // Requiring at least 12 entries keeps an empty or cut-short fixture from letting the loop pass
  // without checking anything.
  ASSERT_GE(vectors.size(), 12u);
  for (const auto& v : vectors) {
    const std::string path = v.at("path");
    auto [master, err] = NewMasterKey(Unhex(v.at("seed").get<std::string>()));
    ASSERT_FALSE(err);
    auto [numbers, pathErr] = ParsePath(path);
    ASSERT_FALSE(pathErr) << path;
    auto [key, keyErr] = DerivePath(master, numbers);
    ASSERT_FALSE(keyErr) << path;
    EXPECT_EQ(support::Hex(key.privateKey), v.at("private_key").get<std::string>()) << path;
    EXPECT_EQ(support::Hex(key.chainCode), v.at("chain_code").get<std::string>()) << path;
    EXPECT_EQ(support::Hex(key.PublicKey().value), v.at("public_key").get<std::string>()) << path;
    // Depth counts the path components, so "m" gives depth 0 and "m/0H/1" gives depth 2.
    EXPECT_EQ(key.depth, numbers.size()) << path;
  }
}

TEST(Bip32Test, ChildRecordsItsPlaceInTheTree) {
  auto [master, err] = NewMasterKey(Unhex("009e604a6e419cd6a010ed980eea3d8a"));
  // FirstHardenedChild is the index with the hardened bit set, so this is m/0H of vector 1.
  auto [child, childErr] = master.NewChildKey(FirstHardenedChild);
  EXPECT_EQ(child.childNumber, FirstHardenedChild);
  // Fingerprint of the vector-1 master key (published xprv of m/0H).
  EXPECT_EQ(child.parentFingerprint, 0x3442193eU);
}

TEST(Bip32Test, PathTexts) {
  EXPECT_EQ(ParsePath("m").value, std::vector<std::uint32_t>{});
  EXPECT_EQ(ParsePath("m/44'/0'/0'/0/7").value,
            (std::vector<std::uint32_t>{0x8000002C, 0x80000000, 0x80000000, 0, 7}));
  // 2147483647 is the largest index without the hardened bit; one more, 2147483648, is refused in
  // the list below because it would overlap the hardened range.
  EXPECT_EQ(ParsePath("m/2147483647").value, std::vector<std::uint32_t>{0x7fffffff});
  // Refused are: an empty text, a missing or upper-case "m", empty components, a repeated or lone
  // apostrophe, signs, blanks, letters, the "h" suffix, and an index past 0x7fffffff.
  for (const char* bad : {"", "x", "M/1", "m/", "m//1", "m/1/", "m/1''", "m/'", "m/2147483648", "m/-1", "m/1a",
                          "m/ 1", "m/1h", "44'/0'"}) {
    EXPECT_TRUE(ParsePath(bad).err) << bad;
  }
  // A path of 256 unhardened levels must fail, so the parser bounds the number of levels below
  // 256.
  std::string deep = "m";
  for (int i = 0; i < 256; ++i) deep += "/1";
  EXPECT_TRUE(ParsePath(deep).err);
}

TEST(KeyTreeGeneratorTest, DefaultCoinPathOfTheZeroMnemonic) {
  auto [generator, err] = NewKeyTreeGeneratorByMnemonic(kZeroWords);
  ASSERT_TRUE(err.CheckSuccess());
  EXPECT_EQ(generator->GetMnemonic(), kZeroWords);
  EXPECT_EQ(generator->GetPassphrase(), "");
  // The seed of the zero mnemonic with an empty passphrase, 64 bytes.
  EXPECT_EQ(support::Hex(generator->GetSeed().value),
            "5eb00bbddcf069084889a8ab9155568165f5c453ccb85e70811aaed6f6da5fc1"
            "9a5ac40b389cd370d086206dec8aa6c43daea6690f20ad3d8d48b2d2ce9e38e4");

  const auto [first, firstErr] = generator->GetIndexKey(0x8000002C, 0x800002DD, 0x80000000, 0, 0);
  ASSERT_FALSE(firstErr);
  // The path text prints each number in decimal with the hardened bit kept, so 0x8000002C shows as
  // 2147483692' rather than 44'.
  EXPECT_EQ(first.path, "m/2147483692'/2147484381'/2147483648'/0/0");
  EXPECT_EQ(support::Hex(first.key.privateKey), "fa5f39795639348790130a4528ecab36955b670e1d1417c9e6d886658a4a5879");
  EXPECT_EQ(support::Hex(first.key.chainCode), "3803edf7b7775a25d7d3a6e200f2509ee53850f4d23631bfdfb06ef199ec9f17");
  EXPECT_EQ(support::Hex(first.key.PublicKey().value),
            "03c93f9a9a538ea7de87fd9ccdc63c49ff0b5532b8dd1c9842ab619e0c1f9eb18e");
  // Every level from the master key down is cached once.
  EXPECT_EQ(generator->CachedKeys(), 6u);
  // The second call is served from the cache: same key, and no new entry.
  const auto again = generator->GetIndexKey(0x8000002C, 0x800002DD, 0x80000000, 0, 0).value;
  EXPECT_EQ(again.key, first.key);
  EXPECT_EQ(generator->CachedKeys(), 6u);
  // A sibling reuses the cached change key.
  const auto sibling = generator->GetIndexKey(0x8000002C, 0x800002DD, 0x80000000, 0, 1).value;
  EXPECT_NE(sibling.key, first.key);
  // Only the new leaf is added: 6 + 1 = 7.
  EXPECT_EQ(generator->CachedKeys(), 7u);
  // The sibling equals child 1 of the change key, so GetIndexKey derives the last level from the
  // cached change key with NewChildKey.
  EXPECT_EQ(generator->GetChangeKey(0x8000002C, 0x800002DD, 0x80000000, 0).value.NewChildKey(1).value, sibling.key);
  // The generator's master key is the one NewMasterKey builds from its own seed.
  EXPECT_EQ(generator->GetMasterKey().value, NewMasterKey(generator->GetSeed().value).value);
}

TEST(KeyTreeGeneratorTest, PassphraseChangesTheTree) {
  auto plain = NewKeyTreeGeneratorByMnemonic(kZeroWords).value;
  auto withPassphrase = NewKeyTreeGeneratorByMnemonic(kZeroWords, "TREZOR").value;
  // The first 8 bytes of the seed of the published vector for this passphrase.
  EXPECT_EQ(support::Hex(withPassphrase->GetSeed().value).substr(0, 16), "c55257c360c07c72");
  EXPECT_NE(plain->GetMasterKey().value, withPassphrase->GetMasterKey().value);
}

TEST(HkdfTest, Rfc5869Vectors) {
  for (const auto& v : ReadVectors("hkdf-sha256.json")) {
    auto [okm, err] = crypto::HkdfSha256(Unhex(v.at("ikm").get<std::string>()), Unhex(v.at("salt").get<std::string>()),
                                         Unhex(v.at("info").get<std::string>()), v.at("length").get<std::size_t>());
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(support::Hex(okm), v.at("okm").get<std::string>());
  }
}

TEST(HkdfTest, BuildKeyBySeedSplitsTheFirst64Bytes) {
  // RFC 5869 case 3: no salt, no info.
  auto [root, err] = BuildKeyBySeed(Bytes(22, 0x0b), {});
  ASSERT_FALSE(err);
  // The key is bytes 0 to 31 of the RFC 5869 case 3 output, and the chain code is bytes 32 to 63.
  EXPECT_EQ(support::Hex(root.key), "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d");
  EXPECT_EQ(support::Hex(root.chainCode).substr(0, 20), "9d201395faa4b61a96c8");
  EXPECT_EQ(root.chainCode.size(), 32u);
}

TEST(HkdfTest, ChainBlocksAreSuccessiveSlicesOfOneStream) {
  const Bytes master(32, 0xa1);
  const Bytes salt(32, 0xb2);
  // One stream of 100 blocks of 64 bytes; index i must equal bytes (i - 1) * 64 up to i * 64.
  const auto stream = crypto::HkdfSha256(master, salt, {}, 100 * 64).value;
  for (std::uint64_t index : {1u, 2u, 3u, 100u}) {
    auto [made, err] = HkdfChainCodeNew(master, salt, index);
    ASSERT_FALSE(err) << index;
    // Index 1 takes bytes 0 to 63, and index 100 takes bytes 6336 to 6399, the last block of the
    // 6400-byte stream.
    const ByteView block = ByteView(stream).subspan((index - 1) * 64, 64);
    EXPECT_EQ(ToBytes(made.key), ToBytes(block.first(32))) << index;
    EXPECT_EQ(ToBytes(made.chainCode), ToBytes(block.last(32))) << index;
  }
  // Beyond the limit the index is the info: 101 = 65 00 00 00 00 00 00 00.
  const auto v3 = crypto::HkdfSha256(master, salt, Unhex("6500000000000000"), 64).value;
  EXPECT_EQ(ToBytes(HkdfChainCodeNew(master, salt, 101).value.key), ToBytes(ByteView(v3).first(32)));
  // For index 101, HkdfChainCodeNew and HkdfChainCodeNewV3 both give the two halves of this one
  // 64-byte output.
  EXPECT_EQ(ToBytes(HkdfChainCodeNewV3(master, salt, 101).value.chainCode), ToBytes(ByteView(v3).last(32)));
  // Index 0 is refused; the slices start at index 1.
  EXPECT_TRUE(HkdfChainCodeNew(master, salt, 0).err);
}

TEST(KeyPairTest, X25519PairOfTheFirst32Bytes) {
  // RFC 7748 section 6.1, Alice.
  const Bytes alice = Unhex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  auto [pair, err] = GenerateKeyPair(alice);
  ASSERT_TRUE(err.CheckSuccess());
  EXPECT_EQ(pair.GetPublicKey().String(), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  // The private key is kept as given; only the public key is computed from the clamped scalar.
  EXPECT_EQ(pair.GetPrivateKey().String(), support::Hex(alice));  // stored unclamped

  Bytes longer = alice;
  longer.insert(longer.end(), 8, 0xee);
  // Bytes after the first 32 are ignored: adding 8 more gives the same public key.
  EXPECT_EQ(GenerateKeyPair(longer).value.PublicKey, pair.PublicKey);

  // Fewer than 32 bytes fail with ERROR_code_size_too_small, and both keys of the returned pair
  // stay empty Key() values.
  auto [zero, shortErr] = GenerateKeyPair(Bytes(31, 1));
  EXPECT_EQ(shortErr, Fail(ERROR_code_size_too_small));
  EXPECT_EQ(zero.PublicKey, Key());
  EXPECT_EQ(zero.PrivateKey, Key());
}

}  // namespace
}  // namespace keystore::keytree
