// Making key stores in a wallet and reading their entries: indexes, the
// entries a new key store gets, what each save holds, the opened keys and
// passwords, and a wallet's bytes for fixed randomness.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "fixtures.h"
#include "keystore/crypto/curve25519.h"
#include "keystore/crypto/kdf.h"
#include "keystore/sealing/gcm.h"
#include "keystore/sealing/password_key.h"
#include "keystore/file/wallet_file.h"
#include "keystore/keytree/hkdf_chain.h"
#include "keystore/mnemonic/mnemonic.h"
#include "keystore/store/create_address.h"
#include "keystore/store/new_keystore.h"
#include "keystore/store/passwords.h"
#include "keystore/store/read_entries.h"
#include "keystore/store/reseal.h"
#include "helpers/process.h"

namespace keystore::store {
namespace {

using testing::Unhex;

constexpr std::string_view kSeedPw = "907135";
constexpr std::string_view kNetPw = "qwmzrt";
const NewKeystoreRequest kRequest{"", kSeedPw, kSeedPw, kNetPw, kNetPw, 1};

// Keeps every save in memory.
class RecordingStore final : public Store {
 public:
  explicit RecordingStore(std::vector<Bytes>& saves) : saves_(saves) {}
  ValueWithError<Bytes> Load() override {
    if (saves_.empty()) return {{}, Fail(ERROR_code_wallet_file_not_exist)};
    return {saves_.back(), Success()};
  }
  ERROR Save(ByteView bytes) override {
    saves_.push_back(ToBytes(bytes));
    return Success();
  }

 private:
  std::vector<Bytes>& saves_;
};

// Randomness that counts up from a first byte; 10000 hash rounds.
KeyMaking FixedMaking(std::uint8_t first = 0, bool fail = false) {
  KeyMaking making;
  making.random = [next = first, fail](std::size_t size) mutable -> ValueWithFailure<SecureBytes> {
    if (fail) return {{}, Failure("random source failed")};
    SecureBytes out(size);
    for (auto& b : out) b = next++;
    return {std::move(out), {}};
  };
  making.slowHash = {0, [](std::string_view) {}};
  return making;
}

class WalletTest : public ::testing::Test {
 protected:
  std::vector<Bytes> saves;
  Wallet wallet{"", "Test", std::make_unique<RecordingStore>(saves), FixedMaking()};

  Keystore& Added(const NewKeystoreRequest& request = kRequest) {
    auto [index, err] = NewAddKeystore(wallet, request);
    EXPECT_TRUE(err.CheckSuccess()) << err.String();
    auto [keystore, found] = GetKeystore(wallet, index);
    EXPECT_TRUE(found.CheckSuccess());
    return *keystore;
  }
};

TEST_F(WalletTest, FirstKeystoreHasIndexZeroAndOneEntryOfEachKind) {
  Keystore& ks = Added();
  EXPECT_EQ(ks.KeystoreIndex, 0);
  EXPECT_EQ(ks.wallet, &wallet);
  EXPECT_EQ(GetKeystore(wallet, 1).err, Fail(ERROR_code_keystore_index_not_exist, "未找到索引对应密钥库"));
  EXPECT_EQ(ks.Version, kKeystoreVersionComplete);
  EXPECT_EQ(ks.RoundsTemp, 1u);
  EXPECT_EQ(ks.Rounds, 10000u);
  EXPECT_EQ(ks.Salt.size(), 16u);
  EXPECT_EQ(ks.CryptedSeed.size(), 12u + 16u + 16u);  // nonce, the 16 bytes, tag
  ASSERT_EQ(ks.Addrs.Size(), 1u);
  EXPECT_EQ(ks.Addrs.Last()->Index, 0u);
  EXPECT_TRUE(GetAddrStr(*ks.Addrs.Last()).starts_with("Test"));
  EXPECT_EQ(ks.NetAddrs.size(), 1u);
  EXPECT_EQ(ks.DHAddrs.size(), 1u);
  EXPECT_EQ(GetAddrPre(ks), "Test");
  // The seed is the first 16 random bytes: 00 01 .. 0f.
  EXPECT_EQ(ExportMnemonic(ks, kSeedPw).value,
            mnemonic::NewMnemonic(Unhex("000102030405060708090a0b0c0d0e0f"), *mnemonic::English()).value);
}

TEST_F(WalletTest, CoinAddressCountAndLaterIndexes) {
  for (const auto& [count, indexes] : std::vector<std::pair<int, std::vector<std::uint32_t>>>{
           {0, {}}, {3, {0, 1, 2}}, {-1, {}}}) {
    Keystore& ks = Added({"", kSeedPw, kSeedPw, kNetPw, kNetPw, count});
    std::vector<std::uint32_t> got;
    for (const CoinAddressInfo* entry : ks.Addrs.Items()) got.push_back(entry->Index);
    EXPECT_EQ(got, indexes) << count;
    EXPECT_EQ(ks.NetAddrs.size(), 1u);
  }
  // Indexes count from 0 in the first key store, then one more each.
  EXPECT_EQ(wallet.KeystoreIndexIncrement, 2);
  EXPECT_EQ(wallet.Keystore.Size(), 3u);
}

TEST_F(WalletTest, FiveSavesAndOnlyTheLastHoldsTheNewKeystore) {
  Added();
  ASSERT_EQ(saves.size(), 5u);  // coin address, network, key agreement, initialisation, joining the wallet
  for (std::size_t i = 0; i < saves.size(); ++i) {
    auto [parsed, err] = ParseWallet(saves[i]);
    ASSERT_FALSE(err) << err;
    EXPECT_EQ(parsed->Keystore.Size(), i + 1 == saves.size() ? 1u : 0u) << i;
  }
}

TEST_F(WalletTest, FailedRandomSourceLeavesTheCounterAdvanced) {
  Added();
  wallet.making = FixedMaking(0, true);
  ::testing::internal::CaptureStderr();
  auto [index, err] = NewAddKeystore(wallet, kRequest);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(index, -1);
  EXPECT_EQ(err, Fail(ERROR_CODE_system_error_self, "random source failed"));
  EXPECT_NE(logged.find("random source failed"), std::string::npos) << logged;
  EXPECT_EQ(wallet.KeystoreIndexIncrement, 1);
  EXPECT_EQ(wallet.Keystore.Size(), 1u);
}

TEST_F(WalletTest, NetworkKeysAndPassword) {
  Keystore& ks = Added();
  auto [net, err] = GetNetAddrKeyPair(ks, kNetPw);
  ASSERT_TRUE(err.CheckSuccess()) << err.String();
  ASSERT_EQ(net.prk.size(), 64u);
  EXPECT_EQ(ToBytes(ByteView(net.prk).last(32)), net.puk);
  EXPECT_EQ(GetPwdByPrk(ks, net.prk).value, kNetPw);
  EXPECT_EQ(GetPwdByPrk(ks, Bytes(64, 7)).err, Fail(ERROR_code_private_key_error));

  const auto wrong = GetNetAddrKeyPair(ks, kSeedPw);
  EXPECT_EQ(wrong.err, Fail(ERROR_code_netAddr_password_fail));
  EXPECT_TRUE(wrong.value.prk.empty() && wrong.value.puk.empty());
}

TEST_F(WalletTest, KeyAgreementPairIsAnX25519Pair) {
  Keystore& ks = Added();
  auto [pair, err] = GetDhAddrKeyPair(ks, kNetPw);
  ASSERT_TRUE(err.CheckSuccess()) << err.String();
  EXPECT_EQ(crypto::X25519PublicKey(pair.PrivateKey.bytes).value, pair.PublicKey.bytes);
  EXPECT_EQ(GetDhAddrKeyPair(ks, kSeedPw).err, Fail(ERROR_code_dhkey_password_fail));
  CoinAddressInfo copy = GetDHAddrInfo(ks, kNetPw).value;
  EXPECT_EQ(GetDHKeyPair(copy, "wrong").err, Fail(ERROR_code_password_fail));
  EXPECT_EQ(ToBytes(DecryptPrkPuk(copy, kNetPw).value.prk), ToBytes(pair.PrivateKey.bytes));
}

TEST_F(WalletTest, KeystoreWithoutEntriesAnswers40011) {
  Keystore bare;
  EXPECT_EQ(GetNetAddrInfo(bare, kNetPw).err, Fail(ERROR_code_addr_not_found));
  EXPECT_EQ(GetDHAddrInfo(bare, kNetPw).err, Fail(ERROR_code_addr_not_found));
  EXPECT_EQ(GetPwdByPrk(bare, Bytes(64, 1)).err, Fail(ERROR_code_addr_not_found));
}

// A wallet file written by one wallet object opens in another: the sealed
// seed, the entries and their passwords all survive the file.
TEST(WalletFileTest, NewWalletFileLoadsBackAndOpens) {
  testsupport::TempDir dir;
  const std::string path = dir.File("sub/dir/wallet.bin");
  auto written = NewWallet(path, "Test", FixedMaking(0x40));
  ASSERT_TRUE(NewAddKeystore(*written, kRequest).err.CheckSuccess());
  const auto netWritten = GetNetAddrKeyPair(*GetKeystore(*written, 0).value, kNetPw).value;

  auto loaded = NewWallet(path, "");
  ASSERT_EQ(Load(*loaded), Success());
  auto [ks, err] = GetKeystore(*loaded, 0);
  ASSERT_TRUE(err.CheckSuccess());
  EXPECT_EQ(ks->wallet, loaded.get());
  EXPECT_EQ(loaded->addrPre, "Test");
  EXPECT_EQ(ExportMnemonic(*ks, kSeedPw).value, ExportMnemonic(*GetKeystore(*written, 0).value, kSeedPw).value);
  const auto netLoaded = GetNetAddrKeyPair(*ks, kNetPw).value;
  EXPECT_EQ(ToBytes(netLoaded.prk), ToBytes(netWritten.prk));
  EXPECT_EQ(GetPwdByPrk(*ks, netLoaded.prk).value, kNetPw);
  EXPECT_EQ(GetAddrStr(*ks->Addrs.Last()), GetAddrStr(*GetKeystore(*written, 0).value->Addrs.Last()));
}

// Against a new key store a guess costs the whole slow derivation: the
// check hash and every sealing key hang on PBKDF2 at the full Rounds, and
// nothing opens under a cheaper key (the one round that opened the older
// format, or one round short of Rounds).
TEST_F(WalletTest, GuessAgainstANewKeystoreCostsTheWholeSlowDerivation) {
  Keystore& ks = Added();
  const auto derived = [&](std::uint64_t rounds) { return crypto::Pbkdf2Sha256(AsBytes(kSeedPw), ks.Salt, rounds, 32).value; };
  const auto opens = [&](ByteView key) { return sealing::OpenGCM(ks.CryptedSeed, key, sealing::kSealedSeed).err; };
  const SecureBytes full = derived(ks.Rounds);
  EXPECT_EQ(ToBytes(sealing::CheckHashOfSlow(full, ks.Salt).value), ks.CheckHash);
  EXPECT_TRUE(opens(sealing::KeyOfSlow(full, ks.Salt).value.key).CheckSuccess());
  for (const SecureBytes& cheaper : {derived(1), derived(ks.Rounds - 1)}) {
    EXPECT_NE(ToBytes(sealing::CheckHashOfSlow(cheaper, ks.Salt).value), ks.CheckHash);
    EXPECT_EQ(opens(sealing::KeyOfSlow(cheaper, ks.Salt).value.key).Code, ERROR_code_wallet_incomplete);
    EXPECT_EQ(opens(cheaper).Code, ERROR_code_wallet_incomplete);
  }
  // The stored check hash is no PBKDF2 output an attacker could compare with.
  EXPECT_NE(ToBytes(full), ks.CheckHash);
}

// A bit changed anywhere in a sealed value is 40007, never other keys.
TEST_F(WalletTest, ChangedSealedValuesAreDamagedNeverOtherKeys) {
  struct Case {
    std::string what;
    std::function<Bytes&(Keystore&)> field;
    std::function<ERROR(Keystore&)> use;
  };
  const std::vector<Case> cases = {
      {"seed", [](Keystore& k) -> Bytes& { return k.CryptedSeed; },
       [](Keystore& k) { return ExportMnemonic(k, kSeedPw).err; }},
      {"network private key", [](Keystore& k) -> Bytes& { return k.NetAddrs.back()->CryptedPrk; },
       [](Keystore& k) { return GetNetAddrKeyPair(k, kNetPw).err; }},
      {"network public key", [](Keystore& k) -> Bytes& { return k.NetAddrs.back()->CryptedPuk; },
       [](Keystore& k) { return GetNetAddrKeyPair(k, kNetPw).err; }},
      {"sealed network password", [](Keystore& k) -> Bytes& { return k.NetAddrs.back()->PrkEncryptPwd; },
       [](Keystore& k) { return GetPwdByPrk(k, GetNetAddrKeyPair(k, kNetPw).value.prk).err; }},
      {"key-agreement private key", [](Keystore& k) -> Bytes& { return k.DHAddrs.back()->CryptedPrk; },
       [](Keystore& k) { return GetDhAddrKeyPair(k, kNetPw).err; }},
      {"coin private key", [](Keystore& k) -> Bytes& { return k.Addrs.Last()->CryptedPrk; },
       [](Keystore& k) { return DecryptPrkPuk(*k.Addrs.Last(), kSeedPw).err; }},
  };
  Keystore& ks = Added();
  for (const auto& c : cases) {
    Bytes& field = c.field(ks);
    for (std::size_t bit = 0; bit < field.size() * 8; bit += 7) {
      field[bit / 8] ^= static_cast<std::uint8_t>(1U << (bit % 8));
      const ERROR err = c.use(ks);
      field[bit / 8] ^= static_cast<std::uint8_t>(1U << (bit % 8));
      ASSERT_EQ(err.Code, ERROR_code_wallet_incomplete) << c.what << ", bit " << bit << ": " << err;
    }
    EXPECT_TRUE(c.use(ks).CheckSuccess()) << c.what;
  }
  // Sealed values cannot trade places either.
  std::swap(ks.NetAddrs.back()->CryptedPrk, ks.NetAddrs.back()->CryptedPuk);
  EXPECT_EQ(GetNetAddrKeyPair(ks, kNetPw).err.Code, ERROR_code_wallet_incomplete);
}

// Creators of one wallet file race: exactly one gets it, the others learn
// that it exists (40010) and leave no temporary file behind.
TEST(WalletFileTest, OfConcurrentCreatorsExactlyOneWins) {
  testsupport::TempDir dir;
  const std::string path = dir.File("w.bin");
  constexpr int kCreators = 4;
  std::vector<ERROR> results(kCreators);
  std::vector<std::string> addresses(kCreators);
  {
    std::vector<std::jthread> creators;
    for (int i = 0; i < kCreators; ++i) {
      creators.emplace_back([&, i] {
        auto wallet = NewWalletFile(path, "Test", FixedMaking(static_cast<std::uint8_t>(i * 50)));
        results[i] = NewAddKeystore(*wallet, kRequest).err;
        if (results[i].CheckSuccess()) addresses[i] = GetAddrStr(*wallet->Keystore.Last()->Addrs.Last());
      });
    }
  }
  int winners = 0;
  std::string winner;
  for (int i = 0; i < kCreators; ++i) {
    if (results[i].CheckSuccess()) {
      ++winners;
      winner = addresses[i];
    } else {
      EXPECT_EQ(results[i].Code, ERROR_code_wallet_file_exist) << results[i];
    }
  }
  ASSERT_EQ(winners, 1);
  auto loaded = NewWallet(path, "");
  ASSERT_EQ(Load(*loaded), Success());
  EXPECT_EQ(GetAddrStr(*loaded->Keystore.Last()->Addrs.Last()), winner);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
  EXPECT_EQ(files, 1u);
}

std::string FixtureHex(const std::string& name) {
  std::ifstream in(std::string(IMTEST_SOURCE_DIR) + "/tests/fixtures/keystore/" + name);
  std::string hex;
  in >> hex;
  return hex;
}

// The seed (all zero), then the salt (5a ...), then counting nonces.
KeyMaking FixtureMaking() {
  KeyMaking making = FixedMaking();
  making.random = [calls = 0](std::size_t size) mutable -> ValueWithFailure<SecureBytes> {
    ++calls;
    return {SecureBytes(size, calls == 1 ? 0x00 : calls == 2 ? 0x5a : static_cast<std::uint8_t>(calls)), {}};
  };
  return making;
}

// Fixed seed, salt and nonces, 10000 rounds: the wallet's bytes never change
// unnoticed. The seed gives the twelve words "abandon ... about".
TEST(WalletFileTest, FixedRandomnessGivesTheFixtureBytes) {
  std::vector<Bytes> saves;
  Wallet wallet("", "Test", std::make_unique<RecordingStore>(saves), FixtureMaking());
  ASSERT_TRUE(NewAddKeystore(wallet, kRequest).err.CheckSuccess());
  Keystore& ks = *GetKeystore(wallet, 0).value;
  EXPECT_EQ(ExportMnemonic(ks, kSeedPw).value.view(),
            "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about");
  if (keytree::ChainSalt() != "imtest-key-chain") GTEST_SKIP() << "the fixture is made with the default chain salt";
  EXPECT_EQ(support::Hex(saves.back()), FixtureHex("wallet-fixed-v3.hex"));
}

// A wallet written the older way (Version 2: CBC under one round of the
// password) still opens, with the keys the same seed gives a new wallet.
TEST(WalletFileTest, OlderFormatStillGivesTheSameKeys) {
  if (keytree::ChainSalt() != "imtest-key-chain") GTEST_SKIP() << "the fixture is made with the default chain salt";
  auto [old, err] = ParseWallet(Unhex(FixtureHex("wallet-fixed.hex")));
  ASSERT_FALSE(err) << err;
  std::vector<Bytes> saves;
  Wallet fresh("", "Test", std::make_unique<RecordingStore>(saves), FixtureMaking());
  ASSERT_TRUE(NewAddKeystore(fresh, kRequest).err.CheckSuccess());
  Keystore& older = *GetKeystore(*old, 0).value;
  Keystore& newer = *GetKeystore(fresh, 0).value;
  EXPECT_EQ(older.Version, 2u);
  EXPECT_EQ(newer.Version, kKeystoreVersionComplete);
  EXPECT_EQ(ExportMnemonic(older, kSeedPw).value, ExportMnemonic(newer, kSeedPw).value);
  EXPECT_EQ(ExportMnemonic(older, kNetPw).err, Fail(ERROR_code_seed_password_fail));
  const auto olderNet = GetNetAddrKeyPair(older, kNetPw);
  ASSERT_TRUE(olderNet.err.CheckSuccess()) << olderNet.err;
  EXPECT_EQ(ToBytes(olderNet.value.prk), ToBytes(GetNetAddrKeyPair(newer, kNetPw).value.prk));
  EXPECT_EQ(GetPwdByPrk(older, olderNet.value.prk).value, kNetPw);
  EXPECT_EQ(GetDhAddrKeyPair(older, kNetPw).value.PrivateKey, GetDhAddrKeyPair(newer, kNetPw).value.PrivateKey);
  EXPECT_EQ(GetAddrStr(*older.Addrs.Last()), GetAddrStr(*newer.Addrs.Last()));
  EXPECT_EQ(ToBytes(DecryptPrkPuk(*older.Addrs.Last(), kSeedPw).value.prk),
            ToBytes(DecryptPrkPuk(*newer.Addrs.Last(), kSeedPw).value.prk));
}

// The keys a key store opens with its passwords, all of them.
struct OpenedKeys {
  std::string words;
  Bytes netPrk;
  std::string netPassword;
  Key dhPrivate;
  std::vector<std::string> addresses;
  std::vector<Bytes> coinPrks;
};

OpenedKeys OpenEverything(Keystore& ks, std::string_view netPw, std::string_view dhPw) {
  OpenedKeys out;
  const auto words = ExportMnemonic(ks, kSeedPw);
  EXPECT_TRUE(words.err.CheckSuccess()) << words.err;
  out.words = words.value.str();
  const auto net = GetNetAddrKeyPair(ks, netPw);
  EXPECT_TRUE(net.err.CheckSuccess()) << net.err;
  out.netPrk = ToBytes(net.value.prk);
  out.netPassword = GetPwdByPrk(ks, net.value.prk).value.str();
  const auto dh = GetDhAddrKeyPair(ks, dhPw);
  EXPECT_TRUE(dh.err.CheckSuccess()) << dh.err;
  out.dhPrivate = dh.value.PrivateKey;
  for (CoinAddressInfo* entry : ks.Addrs.Items()) {
    out.addresses.push_back(GetAddrStr(*entry));
    const auto coin = DecryptPrkPuk(*entry, kSeedPw);
    EXPECT_TRUE(coin.err.CheckSuccess()) << coin.err;
    out.coinPrks.push_back(ToBytes(coin.value.prk));
  }
  return out;
}

void ExpectSameKeys(const OpenedKeys& a, const OpenedKeys& b) {
  EXPECT_EQ(a.words, b.words);
  EXPECT_EQ(a.netPrk, b.netPrk);
  EXPECT_EQ(a.netPassword, b.netPassword);
  EXPECT_EQ(a.dhPrivate, b.dhPrivate);
  EXPECT_EQ(a.addresses, b.addresses);
  EXPECT_EQ(a.coinPrks, b.coinPrks);
}

// A wallet of the committed older fixture, saving to memory.
std::unique_ptr<Wallet> OlderFixtureWallet(std::vector<Bytes>& saves) {
  saves.push_back(Unhex(FixtureHex("wallet-fixed.hex")));
  auto wallet = std::make_unique<Wallet>("", "", std::make_unique<RecordingStore>(saves));
  EXPECT_EQ(Load(*wallet), Success());
  return wallet;
}

// The next write of an older key store re-seals it the new way: a fresh
// salt, Version 3, authenticated values; every key is the same, in memory
// and read back from the file, and the entry that the write added too.
TEST(WalletFileTest, OlderKeystoreIsResealedByItsNextWrite) {
  if (keytree::ChainSalt() != "imtest-key-chain") GTEST_SKIP() << "the fixture is made with the default chain salt";
  std::vector<Bytes> saves;
  const auto wallet = OlderFixtureWallet(saves);
  Keystore& older = *GetKeystore(*wallet, 0).value;
  ASSERT_EQ(older.Version, kKeystoreVersionSealedOlder);
  const Bytes oldSalt = older.Salt;
  const OpenedKeys before = OpenEverything(older, kNetPw, kNetPw);
  // Only the seed password: the network password comes back from the
  // network key, and it opens the key-agreement entry too.
  ASSERT_TRUE(CreateCoinAddr(older, "", kSeedPw, kSeedPw).err.CheckSuccess());
  EXPECT_EQ(older.Version, kKeystoreVersionComplete);
  EXPECT_NE(older.Salt, oldSalt);
  const OpenedKeys after = OpenEverything(older, kNetPw, kNetPw);

  auto [reread, err] = ParseWallet(saves.back());
  ASSERT_FALSE(err) << err;
  Keystore& resealed = *GetKeystore(*reread, 0).value;
  EXPECT_EQ(resealed.Version, kKeystoreVersionComplete);
  EXPECT_EQ(resealed.Salt, older.Salt);
  EXPECT_EQ(resealed.CryptedSeed.size(), sealing::kGcmNonceSize + 16 + sealing::kGcmTagSize);
  const OpenedKeys fromFile = OpenEverything(resealed, kNetPw, kNetPw);
  ExpectSameKeys(fromFile, after);

  // The same keys as before, and as a new wallet of the same seed gives.
  std::vector<Bytes> freshSaves;
  Wallet fresh("", "Test", std::make_unique<RecordingStore>(freshSaves), FixtureMaking());
  ASSERT_TRUE(NewAddKeystore(fresh, kRequest).err.CheckSuccess());
  Keystore& newer = *GetKeystore(fresh, 0).value;
  ASSERT_TRUE(CreateCoinAddr(newer, "", kSeedPw, kSeedPw).err.CheckSuccess());
  ExpectSameKeys(fromFile, OpenEverything(newer, kNetPw, kNetPw));
  ASSERT_EQ(after.addresses.size(), 2u);
  EXPECT_EQ(after.addresses.front(), before.addresses.front());
  EXPECT_EQ(before.words, after.words);
  EXPECT_EQ(before.netPrk, after.netPrk);
  EXPECT_EQ(before.dhPrivate, after.dhPrivate);
  // A damaged value of the re-sealed file is now 40007.
  resealed.DHAddrs.back()->CryptedPrk[20] ^= 1;
  EXPECT_EQ(GetDhAddrKeyPair(resealed, kNetPw).err.Code, ERROR_code_wallet_incomplete);
}

// An older key store whose key-agreement password differs from the others:
// a write that lacks that password keeps the whole key store the older way
// (one salt serves every password), its new entry included; the first write
// that has it re-seals everything.
TEST(WalletFileTest, OlderKeystoreWaitsForAWriteWithEveryPassword) {
  constexpr std::string_view kDhPw = "dh-only";
  std::vector<Bytes> saves;
  Wallet wallet("", "Test", std::make_unique<RecordingStore>(saves), FixedMaking());
  // Sealed the older way: check hash = the slow derivation, CBC under one round.
  auto made = testing::SealedKeystore(Bytes(16, 0x42), kSeedPw);
  Keystore& ks = *wallet.AddKeystore(std::move(made));
  ASSERT_TRUE(CreateCoinAddr(ks, "", kSeedPw, kSeedPw).err.CheckSuccess());
  ASSERT_TRUE(CreateNetAddr(ks, kSeedPw, kNetPw).err.CheckSuccess());
  ASSERT_TRUE(CreateDHKey(ks, kSeedPw, kDhPw).err.CheckSuccess());
  ks.Version = kKeystoreVersionSealedOlder;
  const Bytes salt = ks.Salt;
  const OpenedKeys before = OpenEverything(ks, kNetPw, kDhPw);

  ASSERT_TRUE(CreateCoinAddr(ks, "", kSeedPw, kSeedPw).err.CheckSuccess());
  ASSERT_TRUE(CreateNetAddr(ks, kSeedPw, kNetPw).err.CheckSuccess());
  EXPECT_EQ(ks.Version, kKeystoreVersionSealedOlder);
  EXPECT_EQ(ks.Salt, salt);
  EXPECT_EQ(ks.Addrs.Last()->CryptedPrk.size(), 80u) << "64 bytes sealed the older way (authenticated: 92)";
  const OpenedKeys lacking = OpenEverything(ks, kNetPw, kDhPw);
  EXPECT_EQ(lacking.words, before.words);
  EXPECT_EQ(lacking.netPrk, before.netPrk);
  EXPECT_EQ(lacking.dhPrivate, before.dhPrivate);
  EXPECT_EQ(lacking.addresses.size(), 2u);

  ASSERT_TRUE(CreateDHKey(ks, kSeedPw, kDhPw).err.CheckSuccess());
  EXPECT_EQ(ks.Version, kKeystoreVersionComplete);
  EXPECT_NE(ks.Salt, salt);
  auto [reread, err] = ParseWallet(saves.back());
  ASSERT_FALSE(err) << err;
  Keystore& resealed = *reread->Keystore.Last();
  const OpenedKeys after = OpenEverything(resealed, kNetPw, kDhPw);
  ExpectSameKeys(after, lacking);
  // Both network entries and both key-agreement entries open under the new sealing.
  ASSERT_EQ(resealed.DHAddrs.size(), 2u);
  for (const auto& entry : resealed.DHAddrs) EXPECT_TRUE(GetDHKeyPair(*entry, kDhPw).err.CheckSuccess());
  ASSERT_EQ(resealed.NetAddrs.size(), 2u);
  for (const auto& entry : resealed.NetAddrs) {
    EXPECT_EQ(prkDecryptPwd(*entry, before.netPrk).value, kNetPw);
  }
}

// An older value that does not open to what the seed grows (its sealing has
// no tag, so damage shows only that way) is never sealed in with a tag.
TEST(WalletFileTest, DamagedOlderKeystoreIsNotResealed) {
  if (keytree::ChainSalt() != "imtest-key-chain") GTEST_SKIP() << "the fixture is made with the default chain salt";
  std::vector<Bytes> saves;
  const auto wallet = OlderFixtureWallet(saves);
  Keystore& older = *GetKeystore(*wallet, 0).value;
  older.DHAddrs.back()->CryptedPrk[3] ^= 0x10;
  ASSERT_TRUE(CreateCoinAddr(older, "", kSeedPw, kSeedPw).err.CheckSuccess());
  EXPECT_EQ(older.Version, kKeystoreVersionSealedOlder);
  EXPECT_EQ(ParseWallet(saves.back()).value->Keystore.Last()->Version, kKeystoreVersionSealedOlder);
}

}  // namespace
}  // namespace keystore::store
