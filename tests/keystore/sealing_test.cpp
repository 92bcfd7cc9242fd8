/*
 * Tests for the sealing layer. The round count of the slow password hash is calibrated against a
 * target time read from IMTEST_KDF_TARGET_MS, and the calibration is reported as a compact
 * duration text. Further tests cover the slow and fast check hashes and their validation, AES-CBC
 * with PKCS#7 padding, and AES-GCM seals that carry their nonce in front and are opened under a
 * name. KdfTarget sets the variable for one scope and restores it, because KdfTargetNanoseconds
 * reads it on each call. The cipher tests pair fixed vectors with round trips and the inputs each
 * function refuses.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "fixtures.h"
#include "keystore/sealing/cbc.h"
#include "keystore/sealing/check_hash.h"
#include "keystore/sealing/gcm.h"

namespace keystore::sealing {
namespace {

using testing::Unhex;

// The salt is 16 bytes, so the CBC tests can also use it as the IV.
const Bytes kSalt(16, 0x11);

// Sets IMTEST_KDF_TARGET_MS for one test and puts the old value back.
class KdfTarget {
 public:
  explicit KdfTarget(const char* ms) {
    // Keeps any earlier value for the destructor. If the variable was unset, old_ stays empty and
    // the destructor unsets it again.
    if (const char* old = std::getenv("IMTEST_KDF_TARGET_MS")) old_ = old;
    setenv("IMTEST_KDF_TARGET_MS", ms, 1);
  }
  ~KdfTarget() {
    if (old_) {
      setenv("IMTEST_KDF_TARGET_MS", old_->c_str(), 1);
    } else {
      unsetenv("IMTEST_KDF_TARGET_MS");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(CheckHashTest, CalibratedRounds) {
  constexpr std::int64_t ms = 1'000'000;
  struct Case {
    std::int64_t elapsed, target, rounds;
  };
  // The rows fit 10000 × (target / elapsed + 1), using whole-number division, when the calibration
  // run was shorter than the target, and 10000 otherwise. For example, 50 ms against 500 ms gives
  // 10 + 1 = 11, so 110000 rounds, and 499 ms gives 1 + 1, so 20000. Large results are capped at
  // INT_MAX.
  for (const auto& c : std::vector<Case>{{600 * ms, 500 * ms, 10000},
                                         {500 * ms, 500 * ms, 10000},
                                         {499 * ms, 500 * ms, 20000},
                                         {50 * ms, 500 * ms, 110000},
                                         {5 * ms, 0, 10000},
                                         {0, 500 * ms, INT_MAX},  // a zero reading counts as 1 ns
                                         {1, 3'600'000 * ms, INT_MAX}}) {
    EXPECT_EQ(CalibratedRounds(c.elapsed, c.target), c.rounds) << c.elapsed << " " << c.target;
  }
}

TEST(CheckHashTest, KdfTargetSetting) {
  struct Case {
    const char* text;
    std::int64_t ns;
  };
  // The text is read as whole milliseconds. Empty, non-numeric, negative or suffixed text falls
  // back to 500 ms, "0" stays zero, and large values are capped at one hour (3.6e12 ns).
  for (const auto& c : std::vector<Case>{{"7", 7'000'000},
                                         {"0", 0},
                                         {"", 500'000'000},
                                         {"abc", 500'000'000},
                                         {"-5", 500'000'000},
                                         {"12ms", 500'000'000},
                                         {"99999999999", 3'600'000'000'000}}) {
    KdfTarget target(c.text);
    EXPECT_EQ(KdfTargetNanoseconds(), c.ns) << c.text;
  }
}

TEST(CheckHashTest, CompactDuration) {
  struct Case {
    std::int64_t ns;
    const char* text;
  };
  // Values below 1 µs print in ns, and fractions drop their trailing zeros. From an hour upward
  // every smaller unit is shown, as in "1h0m0s", and a negative value keeps its sign.
  for (const auto& c : std::vector<Case>{{0, "0s"},
                                         {850, "850ns"},
                                         {1'500, "1.5µs"},
                                         {1'000'000, "1ms"},
                                         {12'500'000, "12.5ms"},
                                         {1'234'567, "1.234567ms"},
                                         {1'500'000'000, "1.5s"},
                                         {62'500'000'000, "1m2.5s"},
                                         {3'600'000'000'000, "1h0m0s"},
                                         {-2'000, "-2µs"}}) {
    EXPECT_EQ(CompactDuration(c.ns), c.text);
  }
}

TEST(CheckHashTest, DifficultHashIsThePasswordHashAtItsRounds) {
  // A 20 ms target keeps the calibration short. The rounds it chooses are at least 10000 and a
  // multiple of 10000, and the stored hash equals a direct HashPassword at that count.
  KdfTarget target("20");
  ::testing::internal::CaptureStdout();
  const auto [slow, err] = GetCheckHashForDifficult("secret", kSalt);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(err);
  EXPECT_GE(slow.rounds, 10000);
  EXPECT_EQ(slow.rounds % 10000, 0);
  EXPECT_EQ(slow.hash, HashPassword("secret", kSalt, slow.rounds).value);
  // Without a sink, the calibration time goes to stdout as a line starting "x: ". Every duration
  // unit ends in 's', so the line does too.
  EXPECT_TRUE(printed.starts_with("x: ") && printed.ends_with("s\n")) << printed;
  EXPECT_TRUE(ValidateCheckHash("secret", slow.hash, kSalt, slow.rounds).value);
}

TEST(CheckHashTest, TargetZeroKeepsTheCalibrationRun) {
  KdfTarget target("0");
  ::testing::internal::CaptureStdout();
  const auto slow = GetCheckHashForDifficult("pw", kSalt).value;
  ::testing::internal::GetCapturedStdout();
  // Any reading meets a zero target, so the calibration run's 10000 rounds and its hash are kept
  // as they are.
  EXPECT_EQ(slow.rounds, 10000);
  EXPECT_EQ(slow.hash, HashPassword("pw", kSalt, 10000).value);
}

TEST(CheckHashTest, SettingsGiveTheTargetAndTakeTheDurationLine) {
  std::vector<std::string> notes;
  ::testing::internal::CaptureStdout();
  const auto slow =
      GetCheckHashForDifficult("pw", kSalt, {0, [&](std::string_view line) { notes.emplace_back(line); }}).value;
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(slow.rounds, 10000);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_TRUE(notes[0].starts_with("x: ")) << notes[0];
}

TEST(CheckHashTest, EasyHashIsOneRoundAndTheSealingKey) {
  const auto fast = GetCheckHashForEasy("pw", kSalt).value;
  // The fast hash is a single round, 32 bytes long, and byte for byte equal to SealingKey for the
  // same password and salt.
  EXPECT_EQ(fast.rounds, 1);
  EXPECT_EQ(fast.hash.size(), 32u);
  EXPECT_EQ(fast.hash, SealingKey("pw", kSalt).value);
  // PBKDF2-HMAC-SHA256("password", "salt", 1, 32), RFC 7914 / published.
  EXPECT_EQ(support::Hex(HashPassword("password", AsBytes("salt"), 1).value),
            "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
}

TEST(CheckHashTest, ValidateCheckHash) {
  const auto hash = HashPassword("right", kSalt, 3).value;
  EXPECT_TRUE(ValidateCheckHash("right", hash, kSalt, 3).value);
  EXPECT_FALSE(ValidateCheckHash("wrong", hash, kSalt, 3).value);
  EXPECT_FALSE(ValidateCheckHash("right", hash, kSalt, 4).value);
  // A wrong password, a different round count, a hash cut to 31 bytes or an empty hash each give
  // false with no error. Only zero rounds is an error.
  EXPECT_FALSE(ValidateCheckHash("right", ByteView(hash).first(31), kSalt, 3).value);
  EXPECT_FALSE(ValidateCheckHash("right", {}, kSalt, 3).value);
  const auto failed = ValidateCheckHash("right", hash, kSalt, 0);
  EXPECT_TRUE(failed.err);
  EXPECT_FALSE(failed.value);
}

TEST(CbcTest, PublishedAes256CbcBlock) {
  // NIST SP 800-38A F.2.5, first block; the padding block follows.
  const Bytes key = Unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  const Bytes iv = Unhex("000102030405060708090a0b0c0d0e0f");
  auto [sealed, err] = EncryptCBC(Unhex("6bc1bee22e409f96e93d7e117393172a"), key, iv);
  ASSERT_TRUE(err.CheckSuccess());
  // Exactly one block of input gains a whole block of padding, so 32 bytes come out and only the
  // first block is compared.
  ASSERT_EQ(sealed.size(), 32u);
  EXPECT_EQ(support::Hex(ByteView(sealed).first(16)), "f58c4c04d6e5f1ba779eabfb5f7bfbd6");
}

TEST(CbcTest, SealedSizesAndRoundTrips) {
  const Bytes key(32, 7);
  // PKCS#7 always adds 1 to 16 bytes. 15 bytes grow to 16, while 16 bytes grow to 32, because an
  // exact multiple of the block size gets a full block of value 16.
  for (const auto& [size, sealedSize] : std::vector<std::pair<std::size_t, std::size_t>>{
           {0, 16}, {1, 16}, {15, 16}, {16, 32}, {32, 48}, {64, 80}}) {
    Bytes plain(size);
    for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<std::uint8_t>(i + 1);
    auto [sealed, err] = EncryptCBC(plain, key, kSalt);
    ASSERT_TRUE(err.CheckSuccess());
    EXPECT_EQ(sealed.size(), sealedSize) << size;
    auto [opened, openErr] = DecryptCBC(sealed, key, kSalt);
    ASSERT_TRUE(openErr.CheckSuccess());
    EXPECT_EQ(ToBytes(opened), plain) << size;
  }
  EXPECT_EQ(PKCS7Padding({}, 16), SecureBytes(16, 16));
}

TEST(CbcTest, RefusedInputs) {
  const Bytes key(32, 7);
  const Bytes sealed = EncryptCBC(Bytes(20, 1), key, kSalt).value;
  // The IV must be exactly 16 bytes. A wrong IV size, or ciphertext that is not a positive
  // multiple of 16, is reported with the salt-size code instead of a system error.
  for (std::size_t ivSize : {0u, 15u, 17u}) {
    const Bytes iv(ivSize, 1);
    EXPECT_EQ(EncryptCBC(Bytes(3, 1), key, iv).err, Fail(ERROR_code_salt_size_too_small)) << ivSize;
    EXPECT_EQ(DecryptCBC(sealed, key, iv).err, Fail(ERROR_code_salt_size_too_small)) << ivSize;
  }
  for (std::size_t cipherSize : {0u, 15u, 17u, 31u}) {
    EXPECT_EQ(DecryptCBC(Bytes(cipherSize, 1), key, kSalt).err, Fail(ERROR_code_salt_size_too_small)) << cipherSize;
  }
  // A key length that AES rejects fails inside the cipher and comes back as a system error
  // carrying the cipher's message.
  const auto badKey = EncryptCBC(Bytes(3, 1), Bytes(20, 1), kSalt);
  EXPECT_EQ(badKey.err.Code, ERROR_CODE_system_error_self);
  EXPECT_EQ(badKey.err.Msg, "crypto/aes: invalid key size 20");
  EXPECT_EQ(DecryptCBC(sealed, Bytes(31, 1), kSalt).err.Code, ERROR_CODE_system_error_self);
  // 16- and 24-byte keys are AES-128 and AES-192.
  for (std::size_t keySize : {16u, 24u}) {
    const Bytes shortKey(keySize, 3);
    EXPECT_EQ(ToBytes(DecryptCBC(EncryptCBC(Bytes(5, 9), shortKey, kSalt).value, shortKey, kSalt).value),
              Bytes(5, 9));
  }
}

// Decryption succeeds with the wrong key. The only sign of it is that the bytes differ from the
// plaintext.
TEST(CbcTest, WrongKeyOpensToOtherBytesWithoutFailing) {
  const Bytes plain(16, 0x42);
  const Bytes sealed = EncryptCBC(plain, Bytes(32, 1), kSalt).value;
  auto [opened, err] = DecryptCBC(sealed, Bytes(32, 2), kSalt);
  EXPECT_TRUE(err.CheckSuccess());
  EXPECT_NE(ToBytes(opened), plain);
}

TEST(CbcTest, UnpaddingTakesTheLastByteOnTrust) {
  // The last byte n is the padding count. {1,2,3,2} drops 2 bytes, and an n equal to the size
  // empties the input. An n larger than the size, or 0, leaves the input as it was.
  EXPECT_EQ(PKCS7UnPadding(Bytes{1, 2, 3, 2}), (SecureBytes{1, 2}));
  EXPECT_EQ(PKCS7UnPadding(Bytes{1, 2, 3, 4}), SecureBytes{});              // a whole block of padding
  EXPECT_EQ(PKCS7UnPadding(Bytes{1, 2, 3, 5}), (SecureBytes{1, 2, 3, 5}));  // n beyond the size: kept
  EXPECT_EQ(PKCS7UnPadding(Bytes{9, 9, 0}), (SecureBytes{9, 9, 0}));        // n = 0 removes nothing
  // Padding 5 bytes to a block of 8 appends three bytes of value 3.
  EXPECT_EQ(PKCS7Padding(Bytes(5, 1), 8), (SecureBytes{1, 1, 1, 1, 1, 3, 3, 3}));
}

// Published AES-256-GCM case (McGrew and Viega, test case 14): zero key,
// zero nonce, one zero block.
TEST(GcmTest, PublishedCaseAndRoundTrips) {
  // The seal is laid out as nonce, ciphertext, then tag. The 12 zero nonce bytes print as 24
  // zeros, followed by 16 ciphertext bytes and 16 tag bytes.
  const auto sealed = SealGCM(Bytes(16, 0), Bytes(32, 0), Bytes(12, 0), "");
  ASSERT_TRUE(sealed.err.CheckSuccess()) << sealed.err;
  EXPECT_EQ(support::Hex(sealed.value), std::string(24, '0') + "cea7403d4d606b6e074ec5d3baf39d18" +
                                            "d0d1c8a799996bf0265b98b5d48ab919");
  for (const std::size_t size : {0, 1, 16, 64}) {
    const Bytes plain(size, 0x42);
    const auto made = SealGCM(plain, Bytes(32, 9), Bytes(12, 3), "seed");
    // Each seal is 12 + size + 16 bytes. The nonce travels in front, so OpenGCM needs only the key
    // and the name.
    ASSERT_EQ(made.value.size(), kGcmNonceSize + size + kGcmTagSize);
    EXPECT_EQ(ToBytes(OpenGCM(made.value, Bytes(32, 9), "seed").value), plain);
  }
}

TEST(GcmTest, AnyChangeIsDamageAndGivesNothing) {
  const Bytes key(32, 9);
  const Bytes sealed = SealGCM(Bytes(16, 0x42), key, Bytes(12, 3), "seed").value;
  // Flipping any single bit of nonce, ciphertext or tag fails authentication, giving the
  // incomplete-wallet code and no bytes.
  for (std::size_t bit = 0; bit < sealed.size() * 8; ++bit) {
    Bytes changed = sealed;
    changed[bit / 8] ^= static_cast<std::uint8_t>(1U << (bit % 8));
    const auto opened = OpenGCM(changed, key, "seed");
    ASSERT_EQ(opened.err.Code, ERROR_code_wallet_incomplete) << bit;
    ASSERT_TRUE(opened.value.empty());
  }
  const struct {
    std::string what;
    Bytes sealed;
    Bytes key;
    std::string name;
  } cases[] = {
      {"other name", sealed, key, "prk"},
      {"other key", sealed, Bytes(32, 8), "seed"},
      {"too short", Bytes(27, 0), key, "seed"},
      {"cut short", Bytes(sealed.begin(), sealed.end() - 1), key, "seed"},
  };
  // A different name or key fails just as damage does. So does 27 bytes, which is less than nonce
  // plus tag (12 + 16 = 28), and so does a seal missing its last byte.
  for (const auto& c : cases) EXPECT_EQ(OpenGCM(c.sealed, c.key, c.name).err.Code, ERROR_code_wallet_incomplete) << c.what;
  // Unlike CBC, this GCM seal turns down a 16-byte key with a system error.
  EXPECT_EQ(SealGCM(Bytes(1), Bytes(16, 0), Bytes(12, 0), "").err.Code, ERROR_CODE_system_error_self);
}

}  // namespace
}  // namespace keystore::sealing
