// The address encodings and the primitives the coins add, against their
// published vectors.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "keystore/crypto/curve25519.h"
#include "keystore/crypto/digest.h"
#include "keystore/crypto/secp256k1.h"
#include "keystore/encoding/base32.h"
#include "keystore/encoding/base58.h"
#include "keystore/encoding/bech32.h"
#include "keystore/encoding/cashaddr.h"
#include "keystore/encoding/eip55.h"
#include "keystore/encoding/keccak256.h"
#include "keystore/keytree/bip32.h"
#include "keystore/keytree/slip10.h"

namespace keystore::encoding {
namespace {

using testing::ReadVectors;
using testing::Unhex;

TEST(Keccak256Test, PublishedVectors) {
  // Each entry gives the input bytes in hex and the expected digest in lower-case hex.
  for (const auto& v : ReadVectors("keccak256.json")) {
    EXPECT_EQ(support::Hex(Keccak256(Unhex(v.at("input_hex").get<std::string>()))), v.at("digest").get<std::string>());
  }
}

TEST(Keccak256Test, InputsAroundTheBlockSize) {
  // One block absorbs 136 bytes: the padding lands in the same block, fills
  // it exactly, or spills into the next. Digests of an independent
  // implementation of the reference.
  const std::vector<std::pair<std::size_t, std::string>> cases = {
      {135, "34367dc248bbd832f4e3e69dfaac2f92638bd0bbd18f2912ba4ef454919cf446"},
      {136, "a6c4d403279fe3e0af03729caada8374b5ca54d8065329a3ebcaeb4b60aa386e"},
      {137, "d869f639c7046b4929fc92a4d988a8b22c55fbadb802c0c66ebcd484f1915f39"},
      {272, "cf7fcd4f705ee749930d19ca84561a9bf62516bd90a471545fa2f49fdc7e63c8"},
  };
  // Every input is the letter a repeated; 272 is exactly two blocks, so the padding goes into a
  // third.
  for (const auto& [size, digest] : cases) EXPECT_EQ(support::Hex(Keccak256(Bytes(size, 'a'))), digest) << size;
}

TEST(Base58Test, BitcoinAlphabet) {
  // Each leading zero byte becomes one "1" and the rest is the big-endian number in base 58, so
  // 000000287fb4cd starts with "111".
  struct Case {
    std::string hex, text;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"00", "1"},
      {"0000", "11"},
      {"61", "2g"},
      {"626262", "a3gV"},
      {"636363", "aPEr"},
      {"73696d706c792061206c6f6e6720737472696e67", "2cFupjhnEsSn59qHXstmK2ffpLv2"},
      {"00eb15231dfceb60925886b67d065299925915aeb172c06647", "1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L"},
      {"516b6fcd0f", "ABnLTmg"},
      {"000000287fb4cd", "111233QC4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base58Encode(Unhex(c.hex)), c.text) << c.hex;
    // Each case is checked in both directions.
    EXPECT_EQ(Base58Decode(c.text), Unhex(c.hex)) << c.text;
  }
  for (const char* foreign : {"0", "O", "I", "l", "1+1", "abc "}) EXPECT_FALSE(Base58Decode(foreign)) << foreign;
}

TEST(Base58Test, ChecksumAndRippleAlphabet) {
  // WIF of the private key 1, compressed: version 0x80, key, 0x01, checksum.
  const auto wif = Base58Decode("KwDiBf89QgGbjEhKnhXJuH7LrciVrZi3qYjgd9M7rFU73sVHnoWn").value();
  // The last kChecksumSize bytes of a WIF are its checksum over the bytes before them.
  EXPECT_TRUE(ChecksumMatches(wif).value);
  EXPECT_EQ(WithChecksum(ByteView(wif).first(wif.size() - kChecksumSize)).value, wif);
  Bytes broken = wif;
  broken.back() ^= 1;
  EXPECT_FALSE(ChecksumMatches(broken).value);
  // A three-byte input yields false rather than a match.
  EXPECT_FALSE(ChecksumMatches(Unhex("010203")).value);
  // The XRP genesis account: 0x00 and the account id, Ripple alphabet.
  const Bytes account = Unhex("00b5f762798a53d543a014caf8b297cff8f2f937e8");
  // XRP uses the same checksum with a different alphabet: a leading zero byte becomes r, where the
  // Bitcoin alphabet gives 1.
  EXPECT_EQ(Base58Encode(WithChecksum(account).value, kRippleAlphabet), "rHb9CJAWyB4rj91VRWn96DkukG4bwdtyTh");
  EXPECT_EQ(Base58Encode(Unhex("00"), kRippleAlphabet), "r");
}

TEST(Bech32Test, ValidChecksumsOfBothVariants) {
  // These are the valid vectors of BIP-173 and BIP-350. The decoder must tell the variant from the
  // checksum alone, and it accepts a text written wholly in either case.
  const std::vector<std::pair<std::string, Bech32Variant>> cases = {
      {"A12UEL5L", Bech32Variant::Bech32},
      {"a12uel5l", Bech32Variant::Bech32},
      {"an83characterlonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1tt5tgs",
       Bech32Variant::Bech32},
      {"abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw", Bech32Variant::Bech32},
      {"11" + std::string(82, 'q') + "c8247j", Bech32Variant::Bech32},
      {"split1checkupstagehandshakeupstreamerranterredcaperred2y9e3w", Bech32Variant::Bech32},
      {"?1ezyfcl", Bech32Variant::Bech32},
      {"A1LQFN3A", Bech32Variant::Bech32m},
      {"a1lqfn3a", Bech32Variant::Bech32m},
      {"an83characterlonghumanreadablepartthatcontainsthetheexcludedcharactersbioandnumber11sg7hg6",
       Bech32Variant::Bech32m},
      {"abcdef1l7aum6echk45nj3s0wdvt2fg8x9yrzpqzd3ryx", Bech32Variant::Bech32m},
      {"11" + std::string(83, 'l') + "udsr8", Bech32Variant::Bech32m},
      {"split1checkupstagehandshakeupstreamerranterredcaperredlc445v", Bech32Variant::Bech32m},
      {"?1v759aa", Bech32Variant::Bech32m},
  };
  for (const auto& [text, variant] : cases) {
    const auto decoded = Bech32Decode(text);
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(decoded->variant, variant) << text;
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Encoding always writes lower case, so the expected text is the input folded to lower case.
    EXPECT_EQ(Bech32Encode(decoded->hrp, decoded->data, variant), lower);
  }
}

TEST(Bech32Test, InvalidTexts) {
  // Each text breaks exactly one rule: hrp characters, overall length, the separator, the data
  // alphabet, checksum length, checksum variant or single case.
  for (const char* text : {
           "\x20"
           "1nwldj5",  // character out of range in the hrp
           "\x7f"
           "1axkwrx",  // character out of range
           "an84characterslonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1569pvx",  // too long
           "pzry9x0s0muk",   // no separator
           "1pzry9x0s0muk",  // empty hrp
           "x1b4n0q5v",      // invalid data character
           "li1dgmt3",       // checksum too short
           "A1G7SGD8",       // checksum computed with an upper-case hrp
           "10a06t8",        // empty hrp
           "1qzzfhee",       // empty hrp
           "M1VUXWEZ",       // Bech32m checksum of upper-case hrp
           "a1lqfn3A",       // mixed case
       }) {
    EXPECT_FALSE(Bech32Decode(text)) << text;
  }
}

TEST(SegwitTest, PublishedAddresses) {
  struct Case {
    std::string address, scriptPubKey;
  };
  const std::vector<Case> cases = {
      {"BC1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7KV8F3T4", "0014751e76e8199196d454941c45d1b3a323f1433bd6"},
      {"tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7",
       "00201863143c14c5166804bd19203356da136c985678cd4d27a1b8c6329604903262"},
      {"bc1pw508d6qejxtdg4y5r3zarvary0c5xw7kw508d6qejxtdg4y5r3zarvary0c5xw7kt5nd6y",
       "5128751e76e8199196d454941c45d1b3a323f1433bd6751e76e8199196d454941c45d1b3a323f1433bd6"},
      {"BC1SW50QGDZ25J", "6002751e"},
      {"bc1zw508d6qejxtdg4y5r3zarvaryvaxxpcs", "5210751e76e8199196d454941c45d1b3a323"},
      {"tb1qqqqqp399et2xygdj5xreqhjjvcmzhxw4aywxecjdzew6hylgvsesrxh6hy",
       "0020000000c4a5cad46221b2a187905e5266362b99d5e91c6ce24d165dab93e86433"},
      {"tb1pqqqqp399et2xygdj5xreqhjjvcmzhxw4aywxecjdzew6hylgvsesf3hn0c",
       "5120000000c4a5cad46221b2a187905e5266362b99d5e91c6ce24d165dab93e86433"},
      {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqzk5jj0",
       "512079be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"},
  };
  for (const auto& c : cases) {
    // The hrp is taken from the first two letters, in either case.
    const std::string hrp = c.address.substr(0, 2) == "tb" || c.address.substr(0, 2) == "TB" ? "tb" : "bc";
    const Bytes script = Unhex(c.scriptPubKey);
    // scriptPubKey: OP_n (0x00 or 0x50 + n), push of the program.
    const int version = script[0] == 0 ? 0 : script[0] - 0x50;
    // Skips the version opcode and the push-length byte: "5128..." is version 1 followed by a push
    // of 0x28, 40 bytes.
    const Bytes program(script.begin() + 2, script.end());
    auto [decoded, err] = SegwitDecode(hrp, c.address);
    ASSERT_FALSE(err) << c.address << ": " << err;
    EXPECT_EQ(decoded.version, version) << c.address;
    EXPECT_EQ(decoded.program, program) << c.address;
    std::string lower = c.address;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // SegwitAddress writes lower case, so upper-case vectors are compared folded.
    EXPECT_EQ(SegwitAddress(hrp, version, program).value, lower);
  }
}

TEST(SegwitTest, InvalidAddresses) {
  // The wrong hrp, the wrong checksum variant for the version, version 17, programs of 1 and 41
  // bytes, a 16-byte version-0 program and bad padding must each fail on their own.
  for (const char* address : {
           "tc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vq5zuyut",                // other hrp
           "bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqh2y7hd",                // Bech32 for version 1
           "BC1S0XLXVLHEMJA6C4DQV22UAPCTQUPFHLXM9H8Z3K2E72Q4K9HCZ7VQ54WELL",                // Bech32 for version 16
           "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kemeawh",                                    // Bech32m for version 0
           "bc1p38j9r5y49hruaue7wxjce0updqjuyyx0kh56v8s25huc6995vvpql3jow4",                // invalid character
           "BC130XLXVLHEMJA6C4DQV22UAPCTQUPFHLXM9H8Z3K2E72Q4K9HCZ7VQ7ZWS8R",                // version 17
           "bc1pw5dgrnzv",                                                                  // program of 1 byte
           "bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7v8n0nx0muaewav253zgeav",  // 41 bytes
           "BC1QR508D6QEJXTDG4Y5R3ZARVARYV98GJ9P",                                          // 16 bytes for version 0
           "bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7v07qwwzcrf",  // padding of more than 4 bits
           "bc1gmk9yu",                                                         // empty data
       }) {
    EXPECT_TRUE(SegwitDecode("bc", address).err) << address;
  }
  EXPECT_TRUE(SegwitDecode("tb", "tb1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vq47Zagq").err);  // mixed case
  EXPECT_TRUE(SegwitDecode("tb", "tb1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vpggkg4j").err);  // padding
}

TEST(SegwitTest, EncoderRefusesWhatItCannotWrite) {
  const Bytes program20(20, 7);
  // Versions outside 0 to 16 are refused before encoding, and the message names the version.
  EXPECT_EQ(SegwitAddress("bc", 17, program20).err, Failure("unsupported witness version 17"));
  EXPECT_EQ(SegwitAddress("bc", -1, program20).err, Failure("unsupported witness version -1"));
  // A version-0 program must be 20 or 32 bytes and any program at least 2, so 21 bytes and 1 byte
  // fail.
  EXPECT_TRUE(SegwitAddress("bc", 0, Bytes(21, 7)).err);
  EXPECT_TRUE(SegwitAddress("bc", 2, Bytes(1, 7)).err);
  // An hrp the decoder refuses (a blank) fails the read-back check.
  EXPECT_TRUE(SegwitAddress("b c", 0, program20).err.Text().starts_with("invalid segwit address"));
}

TEST(CashAddrTest, PublishedExamples) {
  const Bytes hash = Unhex("f5bf48b397dae70be82b3cca4793f8eb2b6cdac9");
  // The spec examples encode one 20-byte hash under different prefixes and types; type 15 is still
  // accepted.
  EXPECT_EQ(CashAddrEncode("bitcoincash", kCashAddrP2PKH, hash).value,
            "bitcoincash:qr6m7j9njldwwzlg9v7v53unlr4jkmx6eylep8ekg2");
  EXPECT_EQ(CashAddrEncode("bchtest", kCashAddrP2SH, hash).value, "bchtest:pr6m7j9njldwwzlg9v7v53unlr4jkmx6eyvwc0uz5t");
  EXPECT_EQ(CashAddrEncode("pref", kCashAddrP2SH, hash).value, "pref:pr6m7j9njldwwzlg9v7v53unlr4jkmx6ey65nvtks5");
  EXPECT_EQ(CashAddrEncode("prefix", 15, hash).value, "prefix:0r6m7j9njldwwzlg9v7v53unlr4jkmx6ey3qnjwsrf");
  // Legacy addresses and their CashAddr forms, same hash.
  const std::vector<std::tuple<std::string, std::uint8_t, std::string>> legacy = {
      {"1BpEi6DfDAUFd7GtittLSdBeYJvcoaVggu", kCashAddrP2PKH, "bitcoincash:qpm2qsznhks23z7629mms6s4cwef74vcwvy22gdx6a"},
      {"1KXrWXciRDZUpQwQmuM1DbwsKDLYAYsVLR", kCashAddrP2PKH, "bitcoincash:qr95sy3j9xwd2ap32xkykttr4cvcu7as4y0qverfuy"},
      {"16w1D5WRVKJuZUsSRzdLp9w3YGcgoxDXb", kCashAddrP2PKH, "bitcoincash:qqq3728yw0y47sqn6l2na30mcw6zm78dzqre909m2r"},
      {"3CWFddi6m4ndiGyKqzYvsFYagqDLPVMTzC", kCashAddrP2SH, "bitcoincash:ppm2qsznhks23z7629mms6s4cwef74vcwvn0h829pq"},
  };
  for (const auto& [old, type, cash] : legacy) {
    const Bytes decoded = Base58Decode(old).value();
    // Skips the version byte and takes the 20-byte hash that precedes the checksum.
    const ByteView legacyHash = ByteView(decoded).subspan(1, 20);
    EXPECT_EQ(CashAddrEncode("bitcoincash", type, legacyHash).value, cash) << old;
  }
  // A 21-byte hash and type 16 are refused.
  EXPECT_TRUE(CashAddrEncode("bitcoincash", kCashAddrP2PKH, Bytes(21, 0)).err);
  EXPECT_TRUE(CashAddrEncode("bitcoincash", 16, hash).err);
}

TEST(Eip55Test, PublishedExamples) {
  for (const std::string expected : {
           "0x52908400098527886E0F7030069857D2E4169EE7",
           "0x8617E340B3D01FA5F11F306F4090FD50E238070D",
           "0xde709f2102306220921060314715629080e2fb77",
           "0x27b1fdb04752bbc536007a920d24acb045561c26",
           "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed",
           "0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359",
           "0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB",
           "0xD1220A0cf47c7B9Be7A2E6BA89F429762e7b9aDb",
       }) {
    // Each expected text is also the input: stripping 0x and decoding the hex loses the case, so
    // Eip55 must restore every letter's case from the hash of the lower-case hex, including the
    // all-caps and all-lower vectors.
    EXPECT_EQ(Eip55(support::FromHex(expected.substr(2)).value()), expected);
  }
}

TEST(Base32Test, Rfc4648InLowerCaseWithoutPadding) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"f", "my"},
      {"fo", "mzxq"},
      {"foo", "mzxw6"},
      {"foob", "mzxw6yq"},
      {"fooba", "mzxw6ytb"},
      {"foobar", "mzxw6ytboi"},
  };
  // Padding is dropped, so "f" gives "my", not "my======".
  for (const auto& [plain, encoded] : cases) EXPECT_EQ(Base32Lower(AsBytes(plain)), encoded) << plain;
}

TEST(Blake2bTest, DigestSizes) {
  // RFC 7693 appendix A: BLAKE2b-512 of "abc".
  EXPECT_EQ(support::Hex(crypto::Blake2b(AsBytes("abc"), 64).value),
            "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
            "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
  // Small digests are their own parameter block, not a cut of the long one.
  EXPECT_EQ(support::Hex(crypto::Blake2b(AsBytes("abc"), 4).value), "63906248");
  // Digest sizes run from 1 to 64 bytes; 0 and 65 are refused.
  EXPECT_TRUE(crypto::Blake2b(AsBytes("abc"), 0).err);
  EXPECT_TRUE(crypto::Blake2b(AsBytes("abc"), 65).err);
}

TEST(Ed25519Test, Rfc8032KeyPairsAndSignatures) {
  struct Case {
    std::string secret, publicKey, message, signature;
  };
  const std::vector<Case> cases = {
      {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe2"
       "4655141438e7a100b"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302ae"
       "eb00d291612bb0c00"},
      {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
       "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28"
       "dc027beceea1ec40a"},
  };
  for (const auto& c : cases) {
    auto [pair, err] = crypto::Ed25519KeyPair(Unhex(c.secret));
    ASSERT_FALSE(err);
    EXPECT_EQ(support::Hex(pair.publicKey), c.publicKey);
    // The private key is the 32-byte seed followed by the public key, 64 bytes. Ed25519 signatures
    // are deterministic, so each one must match the RFC byte for byte.
    EXPECT_EQ(support::Hex(pair.privateKey), c.secret + c.publicKey);
    const Bytes message = Unhex(c.message);
    auto [signature, signErr] = crypto::Ed25519Sign(pair.privateKey, message);
    ASSERT_FALSE(signErr) << signErr;
    EXPECT_EQ(support::Hex(signature), c.signature);
    EXPECT_TRUE(crypto::Ed25519Verify(pair.publicKey, message, signature));
    Bytes other = message;
    other.push_back(0);
    // Appending one byte to the message invalidates the signature.
    EXPECT_FALSE(crypto::Ed25519Verify(pair.publicKey, other, signature));
  }
  // Seeds must be 32 bytes.
  EXPECT_TRUE(crypto::Ed25519KeyPair(Bytes(31, 1)).err);
  // A private key whose public half is not its seed's is refused, not used.
  auto damaged = crypto::Ed25519KeyPair(Unhex(cases[0].secret)).value.privateKey;
  damaged.back() ^= 1;
  EXPECT_TRUE(crypto::Ed25519Sign(damaged, {}).err);
  // The 32-byte seed alone is not accepted as a signing key either.
  EXPECT_TRUE(crypto::Ed25519Sign(ByteView(damaged).first(32), {}).err);
}

TEST(Slip10Test, PublishedEd25519Vectors) {
  // Each entry gives a seed and a path with the expected key, chain code and public key.
  for (const auto& v : ReadVectors("slip10-ed25519.json")) {
    const std::string path = v.at("path");
    auto [numbers, pathErr] = keytree::ParsePath(path);
    ASSERT_FALSE(pathErr);
    const auto [node, err] = keytree::Slip10Ed25519(Unhex(v.at("seed").get<std::string>()), numbers);
    ASSERT_FALSE(err) << path;
    EXPECT_EQ(support::Hex(node.key), v.at("private_key").get<std::string>()) << path;
    EXPECT_EQ(support::Hex(node.chainCode), v.at("chain_code").get<std::string>()) << path;
    EXPECT_EQ(support::Hex(crypto::Ed25519PublicKey(node.key).value), v.at("public_key").get<std::string>()) << path;
  }
  // SLIP-10 derives ed25519 keys only along hardened steps, so the unhardened child 1 after a
  // hardened one is refused.
  const std::vector<std::uint32_t> normalChild = {keytree::FirstHardenedChild, 1};
  EXPECT_TRUE(keytree::Slip10Ed25519(Unhex("000102030405060708090a0b0c0d0e0f"), normalChild).err);
}

TEST(Secp256k1Test, KeyFormsAndTaprootTweak) {
  const Bytes one = Unhex("0000000000000000000000000000000000000000000000000000000000000001");
  const std::string gx = "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
  const std::string gy = "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";
  // Private key 1 gives the generator point G. Its Y ends in 8 and so is even, which makes the
  // compressed form start with 02 and the uncompressed one with 04.
  EXPECT_EQ(support::Hex(crypto::Secp256k1PublicKey(one, true).value), "02" + gx);
  EXPECT_EQ(support::Hex(crypto::Secp256k1PublicKey(one, false).value), "04" + gx + gy);
  // Parsing converts between the two forms in either direction.
  EXPECT_EQ(support::Hex(crypto::Secp256k1ParsePublicKey(Unhex("04" + gx + gy), true).value), "02" + gx);
  EXPECT_EQ(support::Hex(crypto::Secp256k1ParsePublicKey(Unhex("02" + gx), false).value), "04" + gx + gy);
  EXPECT_TRUE(crypto::Secp256k1PublicKey(Bytes(32, 0), true).err);
  // 05 is not a valid prefix, and 32 bytes without a prefix are not a key.
  EXPECT_TRUE(crypto::Secp256k1ParsePublicKey(Unhex("05" + gx), true).err);
  EXPECT_TRUE(crypto::Secp256k1ParsePublicKey(Bytes(32, 2), true).err);
  // BIP-86: internal key of m/86'/0'/0'/0/0 of the test phrase and its output key;
  // the odd-Y form of the same X gives the same output.
  const std::string internal = "cc8a4bc64d897bddc5fbc2f670f7a8ba0b386779106cf1223c6fc5d7cd6fc115";
  const std::string output = "a60869f0dbcf1dc659c9cecbaf8050135ea9e8cdc487053f1dc6880949dc684c";
  EXPECT_EQ(support::Hex(crypto::TaprootOutputKey(Unhex("02" + internal)).value), output);
  EXPECT_EQ(support::Hex(crypto::TaprootOutputKey(Unhex("03" + internal)).value), output);
}

}  // namespace
}  // namespace keystore::encoding
