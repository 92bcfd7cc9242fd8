// The key store's operations on its records: password checks and the mnemonic
// of the sealed seed, the network and key-agreement entries of the HKDF
// chains, and the coin address entries.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "keystore/coin/default_coin_address.h"
#include "keystore/crypto/curve25519.h"
#include "keystore/file/wallet_file.h"
#include "keystore/keytree/hkdf_chain.h"
#include "keystore/mnemonic/mnemonic.h"
#include "keystore/sealing/cbc.h"
#include "keystore/sealing/check_hash.h"
#include "keystore/store/chain_entries.h"
#include "keystore/store/create_address.h"
#include "keystore/store/passwords.h"
#include "keystore/store/read_entries.h"

namespace keystore::store {
namespace {

using coin::AddressCoin;
using coin::BuildAddr_old;
using keytree::ChainSalt;
using sealing::DecryptCBC;
using sealing::EncryptCBC;
using sealing::HashPassword;
using sealing::SealingKey;
using testing::SealedKeystore;
using testing::Unhex;

// gtest builds a fresh fixture for each test, so changes a test makes to the sealed keystore never
// reach the next one.
class PasswordTest : public ::testing::Test {
 protected:
  const Bytes seed = Unhex("00112233445566778899aabbccddeeff");
  std::unique_ptr<Keystore> keystore = SealedKeystore(seed, "seed-pw");
};

TEST_F(PasswordTest, SeedPasswordUpgradesToTheFastHashOnce) {
  // With the fast hash cleared, the slow CheckHash at the keystore's Rounds decides. A wrong
  // password leaves the fast fields untouched, while the right one stores SealingKey as
  // CheckHashTemp with RoundsTemp 1.
  keystore->CheckHashTemp.clear();
  EXPECT_FALSE(CheckSeedPassword(*keystore, "wrong").value);
  EXPECT_TRUE(keystore->CheckHashTemp.empty());
  EXPECT_TRUE(CheckSeedPassword(*keystore, "seed-pw").value);
  EXPECT_EQ(keystore->CheckHashTemp, SealingKey("seed-pw", keystore->Salt).value);
  EXPECT_EQ(keystore->RoundsTemp, 1u);
  // From now on the fast hash answers, whatever became of the slow one.
  keystore->CheckHash.assign(32, 0);
  EXPECT_TRUE(CheckSeedPassword(*keystore, "seed-pw").value);
  EXPECT_FALSE(CheckSeedPassword(*keystore, "wrong").value);
}

TEST_F(PasswordTest, EntryPasswordOwnOrSeed) {
  // An entry with no CheckHash of its own is checked against the keystore's seed password. A
  // mismatch comes back as false with a success error, not as a failure.
  CoinAddressInfo coin;
  coin.keystore = keystore.get();
  EXPECT_EQ(CheckPassword(coin, "seed-pw").value, true);
  EXPECT_EQ(CheckPassword(coin, "other").value, false);
  EXPECT_TRUE(CheckPassword(coin, "other").err.CheckSuccess());

  CoinAddressInfo own;
  own.keystore = keystore.get();
  // An entry with its own CheckHash ignores the seed password. A match fills its CheckHashTemp
  // with the fast hash, just as the keystore's does.
  own.CheckHash = ToBytes(HashPassword("entry-pw", keystore->Salt, keystore->Rounds).value);
  EXPECT_FALSE(CheckPassword(own, "seed-pw").value);
  EXPECT_TRUE(own.CheckHashTemp.empty());
  EXPECT_TRUE(CheckPassword(own, "entry-pw").value);
  EXPECT_EQ(own.CheckHashTemp, SealingKey("entry-pw", keystore->Salt).value);

  // Without a keystore pointer there is no salt or round count to hash with, so the check fails
  // with a system error.
  CoinAddressInfo orphan;
  const auto answer = CheckPassword(orphan, "x");
  EXPECT_FALSE(answer.value);
  EXPECT_EQ(answer.err.Code, ERROR_CODE_system_error_self);
}

TEST_F(PasswordTest, PasswordSealedUnderThePrivateKey) {
  CoinAddressInfo entry;
  entry.keystore = keystore.get();
  const Bytes prk(64, 0x3c);
  // The stored check hash is HashPassword over the private key's hex text at the keystore's salt
  // and rounds. The 6-byte password seals into one 16-byte CBC block.
  ASSERT_TRUE(prkEncryptionPwd(entry, "net-pw", prk).CheckSuccess());
  EXPECT_EQ(entry.PrkEncryptPwd.size(), 16u);
  EXPECT_EQ(entry.PrkEncryptPwdCheckHash,
            ToBytes(HashPassword(support::Hex(prk), keystore->Salt, keystore->Rounds).value));

  EXPECT_EQ(prkDecryptPwd(entry, prk).value, "net-pw");
  // Another private key fails the check, so the private-key error comes back instead of garbled
  // bytes.
  EXPECT_EQ(prkDecryptPwd(entry, Bytes(64, 0x3d)).err, Fail(ERROR_code_private_key_error));
  // Without the fast hash the slow one decides, and the fast one comes back.
  entry.PrkEncryptPwdCheckHashTemp.clear();
  EXPECT_EQ(prkDecryptPwd(entry, Bytes(64, 0x3d)).err, Fail(ERROR_code_private_key_error));
  // A failed slow check leaves the fast hash empty, and only a match restores it.
  EXPECT_TRUE(entry.PrkEncryptPwdCheckHashTemp.empty());
  EXPECT_EQ(prkDecryptPwd(entry, prk).value, "net-pw");
  EXPECT_FALSE(entry.PrkEncryptPwdCheckHashTemp.empty());
}

TEST_F(PasswordTest, FailedSealingChangesNothing) {
  CoinAddressInfo entry;
  entry.keystore = keystore.get();
  keystore->Salt.resize(15);  // no longer an IV
  // The salt size is refused before anything is stored, so all three password fields stay empty.
  EXPECT_EQ(prkEncryptionPwd(entry, "pw", Bytes(64, 1)), Fail(ERROR_code_salt_size_too_small));
  EXPECT_TRUE(entry.PrkEncryptPwd.empty());
  EXPECT_TRUE(entry.PrkEncryptPwdCheckHash.empty());
  EXPECT_TRUE(entry.PrkEncryptPwdCheckHashTemp.empty());
}

TEST_F(PasswordTest, ExportMnemonicRestoresTheSeedWords) {
  // The seed password is checked and CryptedSeed opened, and the seed becomes the words
  // NewMnemonic gives with the English list. A repeated call gives the same words.
  auto [words, err] = ExportMnemonic(*keystore, "seed-pw");
  ASSERT_TRUE(err.CheckSuccess()) << err.String();
  EXPECT_EQ(words.view(), mnemonic::NewMnemonic(seed, *mnemonic::English()).value.view());
  EXPECT_EQ(ExportMnemonic(*keystore, "seed-pw").value, words);
  EXPECT_EQ(ExportMnemonic(*keystore, "wrong").err, Fail(ERROR_code_seed_password_fail));
}

TEST_F(PasswordTest, ExportMnemonicSelectsTheKeystoreList) {
  keystore->MnemonicLang = mnemonic::Spanish();
  // exportMnemonic switches the process-wide word list to the keystore's MnemonicLang and leaves
  // it switched. The test sets English back so later tests see the default list.
  auto [words, err] = exportMnemonic(*keystore, "seed-pw");
  EXPECT_EQ(mnemonic::SelectedWordList(), mnemonic::Spanish());
  mnemonic::SetWordList(mnemonic::English());
  EXPECT_EQ(words.view(), mnemonic::NewMnemonic(seed, *mnemonic::Spanish()).value.view());
}

TEST_F(PasswordTest, ExportMnemonicOfADamagedSeed) {
  // 20 bytes is not a whole number of CBC blocks, so opening fails with the salt-size code before
  // any mnemonic work.
  keystore->CryptedSeed.resize(20);
  EXPECT_EQ(ExportMnemonic(*keystore, "seed-pw").err, Fail(ERROR_code_salt_size_too_small));
  // A seal that opens to a length no mnemonic has: an underlying failure.
  auto [key, keyErr] = SealingKey("seed-pw", keystore->Salt);
  // Ten bytes seal and open without error, but no mnemonic length fits them. The mnemonic's own
  // error text comes back under the system code.
  keystore->CryptedSeed = EncryptCBC(Bytes(10, 1), key, keystore->Salt).value;
  const auto result = ExportMnemonic(*keystore, "seed-pw");
  EXPECT_EQ(result.err.Code, ERROR_CODE_system_error_self);
  EXPECT_EQ(result.err.Msg, mnemonic::ErrEntropyLengthInvalid);
}

// Opens an entry's sealed keys with its password.
std::pair<SecureBytes, SecureBytes> Open(const CoinAddressInfo& entry, std::string_view password) {
  // The owner's salt serves both for the key derivation and as the CBC IV. Only .value is kept, so
  // a failure shows up as empty bytes.
  const Keystore& owner = *entry.keystore;
  const auto key = sealing::SealingKey(password, owner.Salt).value;
  return {sealing::DecryptCBC(entry.CryptedPuk, key, owner.Salt).value,
          sealing::DecryptCBC(entry.CryptedPrk, key, owner.Salt).value};
}

class ChainEntriesTest : public ::testing::Test {
 protected:
  // The zero seed makes the derived keys fixed, so they can be compared with constant hex below.
  std::unique_ptr<Keystore> keystore = SealedKeystore(Bytes(16, 0), "seed-pw");
};

TEST_F(ChainEntriesTest, NetworkEntryIsTheEd25519KeyOfBlockOne) {
  // The builder returns the entry without storing it: it has no coin name, no address and no
  // NetAddrs slot.
  auto [entry, err] = buildNetAddrByHkdfChain(*keystore, "seed-pw", "net-pw");
  ASSERT_TRUE(err.CheckSuccess()) << err.String();
  EXPECT_EQ(entry->keystore, keystore.get());
  EXPECT_TRUE(entry->CoinName.empty());
  EXPECT_EQ(entry->Addr, nullptr);
  EXPECT_TRUE(keystore->NetAddrs.empty());  // the caller appends it
  auto [puk, prk] = Open(*entry, "net-pw");
  ASSERT_EQ(puk.size(), 32u);
  ASSERT_EQ(prk.size(), 64u);
  // The 64-byte private key is the 32-byte Ed25519 seed followed by the public key, and the public
  // key derived from that seed must equal puk.
  EXPECT_EQ(ToBytes(ByteView(prk).last(32)), ToBytes(puk));
  EXPECT_EQ(crypto::Ed25519PublicKey(ByteView(prk).first(32)).value, crypto::PublicKey32(Key(puk).bytes));
  // The constant vectors hold only under this chain salt. With another salt the derived keys
  // change, so the comparison is skipped.
  if (ChainSalt() == "imtest-key-chain") {
    // Computed apart from this code for the zero seed.
    EXPECT_EQ(support::Hex(ByteView(prk).first(32)),
              "0ac15f377c1c3f44bb837cdb2b4994b0e0c7eb6823a1173711351a9eb597682a");
    EXPECT_EQ(support::Hex(puk), "c470473f9826d1fc643c7b7abc18dd0b2bff561a8f417f831b8f877c15ab9b4d");
  }
  // Its own password is checked and sealed under its private key.
  EXPECT_TRUE(CheckPassword(*entry, "net-pw").value);
  EXPECT_FALSE(CheckPassword(*entry, "seed-pw").value);
  // CheckHash is the slow hash of the entry's own password at the keystore's salt and rounds.
  EXPECT_EQ(entry->CheckHash, ToBytes(sealing::HashPassword("net-pw", keystore->Salt, keystore->Rounds).value));
  EXPECT_EQ(prkDecryptPwd(*entry, prk).value, "net-pw");
}

TEST_F(ChainEntriesTest, KeyAgreementEntryIsTheX25519KeyOfBlockTwo) {
  auto [entry, err] = buildDHAddrByHkdfChain(*keystore, "seed-pw", "dh-pw");
  ASSERT_TRUE(err.CheckSuccess()) << err.String();
  auto [puk, prk] = Open(*entry, "dh-pw");
  // The key-agreement private key is 32 bytes, and puk is its X25519 public key.
  ASSERT_EQ(prk.size(), 32u);
  EXPECT_EQ(crypto::X25519PublicKey(prk).value, crypto::PublicKey32(Key(puk).bytes));
  if (ChainSalt() == "imtest-key-chain") {
    EXPECT_EQ(support::Hex(prk), "30008a6200a5014ba4c403e711e58692be39be9f4f5588490dc71e27fd339d3f");
    EXPECT_EQ(support::Hex(puk), "a5d5419575fd7435f073c4d158b7250316d862b4e17d7479efbea314d33d885a");
  }
  // Unlike the network entry, this entry seals no password under its private key.
  EXPECT_TRUE(entry->PrkEncryptPwd.empty());
  EXPECT_TRUE(CheckPassword(*entry, "dh-pw").value);
}

TEST_F(ChainEntriesTest, SameSeedSameKeysWhateverThePasswords) {
  // The same seed sealed under another seed password and salt gives different seals and check
  // hashes. The opened keys still match, since the derivation depends on the seed alone.
  auto other = SealedKeystore(Bytes(16, 0), "another-seed-pw", Bytes(16, 0x77));
  auto net1 = buildNetAddrByHkdfChain(*keystore, "seed-pw", "net-pw").value;
  auto net2 = buildNetAddrByHkdfChain(*other, "another-seed-pw", "other-net-pw").value;
  EXPECT_NE(net1->CryptedPrk, net2->CryptedPrk);
  EXPECT_NE(net1->CheckHash, net2->CheckHash);
  EXPECT_EQ(Open(*net1, "net-pw"), Open(*net2, "other-net-pw"));
  auto dh1 = buildDHAddrByHkdfChain(*keystore, "seed-pw", "a").value;
  auto dh2 = buildDHAddrByHkdfChain(*other, "another-seed-pw", "b").value;
  EXPECT_EQ(Open(*dh1, "a"), Open(*dh2, "b"));
  // Block one and block two of the same seed give different private keys.
  EXPECT_NE(Open(*dh1, "a").second, Open(*net1, "net-pw").second);
  // Another seed, other keys.
  auto third = SealedKeystore(Bytes(16, 1), "seed-pw");
  EXPECT_NE(Open(*buildNetAddrByHkdfChain(*third, "seed-pw", "net-pw").value, "net-pw"), Open(*net1, "net-pw"));
}

TEST_F(ChainEntriesTest, WrongSeedPasswordIsReportedAndRefused) {
  ::testing::internal::CaptureStderr();
  // Each builder refuses the wrong seed password and logs one line, so two lines appear, and the
  // error JSON shows code 40003.
  auto [entry, err] = buildNetAddrByHkdfChain(*keystore, "wrong", "net-pw");
  auto [dh, dhErr] = buildDHAddrByHkdfChain(*keystore, "wrong", "dh-pw");
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(err, Fail(ERROR_code_seed_password_fail));
  EXPECT_EQ(dhErr, Fail(ERROR_code_seed_password_fail));
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 2) << logged;
  EXPECT_NE(logged.find(R"("ERR":"{\"c\":40003,\"m\":\"\"}")"), std::string::npos) << logged;
}

TEST_F(ChainEntriesTest, DamagedKeystoreFailsWithACode) {
  keystore->CryptedSeed.resize(20);  // no longer whole blocks
  ::testing::internal::CaptureStderr();
  auto [entry, err] = buildDHAddrByHkdfChain(*keystore, "seed-pw", "dh-pw");
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, Fail(ERROR_code_salt_size_too_small));
}

// A store that counts the saves and answers as it is told.
struct CountingStore final : Store {
  // Load hands back the last saved bytes.
  ValueWithError<Bytes> Load() override { return {saved, Success()}; }
  // Save counts the call and keeps the bytes, then returns whatever result the test set. Left
  // unset, that result lets creation succeed, as the first test shows.
  ERROR Save(ByteView bytes) override {
    ++saves;
    saved = ToBytes(bytes);
    return result;
  }
  int saves = 0;
  ERROR result;
  Bytes saved;
};

// A key store holding the test phrase's seed, with the prefix "Test", saving
// to a store of its own that records its calls.
class CoinEntryTest : public ::testing::Test {
 protected:
  static constexpr std::string_view kPassword = "seed-password";

  // The keystore owns the store. store_ is a raw pointer kept for inspection and stays valid while
  // keystore_ lives.
  void SetUp() override {
    keystore_ = testing::SealedKeystore(Bytes(16, 0), kPassword);
    keystore_->addrPre = "Test";
    keystore_->Version = 2;
    auto store = std::make_unique<CountingStore>();
    store_ = store.get();
    keystore_->store = std::move(store);
  }

  ValueWithError<CoinAddressInfo*> Create(std::string_view coin, std::uint32_t index,
                                          std::string_view coinPassword = kPassword) {
    // Uses the nickname "nick" and the seed password. The coin password defaults to the seed
    // password, which creation requires them to match.
    return CreateAddressCoinType(*keystore_, "nick", kPassword, coinPassword, coin, index);
  }

  // The entry's keys, opened with the password. The key store is sealed the
  // older way (Version 2) until its first write re-seals it.
  std::pair<SecureBytes, SecureBytes> Opened(CoinAddressInfo& entry) {
    auto [keys, err] = DecryptPrkPuk(entry, kPassword);
    EXPECT_TRUE(err.CheckSuccess()) << err;
    return {ToSecure(keys.puk), std::move(keys.prk)};
  }

  std::unique_ptr<Keystore> keystore_;
  CountingStore* store_ = nullptr;
};

TEST_F(CoinEntryTest, EthereumEntry) {
  auto [entry, err] = Create("ETH", 0);
  ASSERT_TRUE(err.CheckSuccess()) << err;
  ASSERT_NE(entry, nullptr);
  // Creating an entry saves once, and the saved bytes are the keystore's proto with the new entry
  // already in it.
  EXPECT_EQ(store_->saves, 1);
  EXPECT_EQ(store_->saved, Proto(*keystore_).value);  // saved with the new entry
  EXPECT_EQ(keystore_->AddrsOther.Find("ETH_0"), entry);
  EXPECT_EQ(entry->keystore, keystore_.get());
  EXPECT_EQ(entry->CoinName, "ETH");
  // Purpose, coin type and account carry the hardened bit 0x80000000. Change and index stay plain.
  EXPECT_EQ(entry->Purpose, 0x8000002Cu);
  EXPECT_EQ(entry->CoinType, 0x8000003Cu);
  EXPECT_EQ(entry->Account, 0x80000000u);
  EXPECT_EQ(entry->Change, 0u);
  EXPECT_EQ(entry->Index, 0u);
  EXPECT_EQ(entry->Nickname, "nick");
  EXPECT_EQ(entry->Addr->String(), "0x9858EfFD232B4033E47d90003D41EC34EcaEda94");
  // A coin password equal to the seed password leaves the entry without check hashes of its own.
  EXPECT_TRUE(entry->CheckHash.empty());
  EXPECT_TRUE(entry->CheckHashTemp.empty());
  const auto [puk, prk] = Opened(*entry);
  EXPECT_EQ(support::Hex(prk), "1ab42cc412b618bdea3a599e3c9bae199ebf030895b039e9db1e30dafb12b727");
  // This public key is 65 bytes, while the Ed25519 entries' public keys are 32.
  EXPECT_EQ(puk.size(), 65u);
  // The same coin and index again.
  auto [again, againErr] = Create("ETH", 0);
  // ETH_0 is already indexed, so creation is refused and AddrsOther keeps its one entry.
  EXPECT_EQ(againErr, Fail(ERROR_code_address_already_exists));
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(keystore_->AddrsOther.Size(), 1u);
}

TEST_F(CoinEntryTest, PathNumbersOfEachRoad) {
  auto [taproot, err] = Create("BTC_Taproot", 1);
  ASSERT_TRUE(err.CheckSuccess()) << err;
  // Taproot uses its own purpose number on the coin type 0x80000000.
  EXPECT_EQ(taproot->Purpose, 0x80000056u);
  EXPECT_EQ(taproot->CoinType, 0x80000000u);
  EXPECT_EQ(taproot->Addr->String(), "bc1p4qhjn9zdvkux4e44uhx8tc55attvtyu358kutcqkudyccelu0was9fqzwh");
  // Solana keeps plain numbers.
  auto [sol, solErr] = Create("SOL", 0);
  ASSERT_TRUE(solErr.CheckSuccess()) << solErr;
  EXPECT_EQ(sol->Purpose, 44u);
  EXPECT_EQ(sol->CoinType, 501u);
  EXPECT_EQ(sol->Account, 0u);
  EXPECT_EQ(sol->Index, 0u);
  EXPECT_EQ(sol->Addr->String(), "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk");
  const auto [puk, prk] = Opened(*sol);
  // For Solana the public key is the address bytes themselves.
  EXPECT_EQ(ToBytes(puk), sol->Addr->Bytes());
  EXPECT_EQ(prk.size(), 64u);
  EXPECT_EQ(keystore_->AddrsOther.Find("SOL_0"), sol);
  // Two entries were created, and each creation saved once.
  EXPECT_EQ(store_->saves, 2);
}

TEST_F(CoinEntryTest, RefusalsInOrder) {
  struct Case {
    std::string coin;
    std::string coinPassword;
    ERROR expected;
  };
  // The checks run in this order. Unsupported names fail first, and the two default names get
  // messages pointing to CreateCoinAddr and CreateDHKey. Next the coin password must equal the
  // seed password, and last the seed password itself is checked.
  const std::vector<Case> cases = {
      {"QVZ", std::string(kPassword),
       Fail(ERROR_code_coin_type_addr_not_achieve, "创建QVZ地址请使用CreateCoinAddr方法")},
      {"QVZ_DH", std::string(kPassword),
       Fail(ERROR_code_coin_type_addr_not_achieve, "创建QVZ_DH地址请使用CreateDHKey方法")},
      {"NOPE", std::string(kPassword), Fail(ERROR_code_coin_type_addr_not_achieve)},
      {"ETH", "other-password", Fail(ERROR_code_addr_password_unequal_seed_password)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Create(c.coin, 0, c.coinPassword).err, c.expected) << c.coin;
  }
  // Both passwords are equally wrong, so the equality check passes and the seed password check
  // refuses.
  auto [entry, err] = CreateAddressCoinType(*keystore_, "", "wrong", "wrong", "BTC", 0);
  EXPECT_EQ(err, Fail(ERROR_code_seed_password_fail));
  // None of the refusals saved anything or added an entry.
  EXPECT_EQ(store_->saves, 0);
  EXPECT_TRUE(keystore_->AddrsOther.Empty());
  // An old key store refuses even the default coin's name check.
  keystore_->Version = kKeystoreVersionOld;
  // The version check comes before the name check, so QVZ now gets the version error.
  EXPECT_EQ(Create("QVZ", 0).err, Fail(ERROR_code_version_old));
  EXPECT_EQ(CreateCoinAddr(*keystore_, "", kPassword, kPassword).err, Fail(ERROR_code_version_old));
}

TEST_F(CoinEntryTest, SolanaIndexOutsideTheHardenedRange) {
  // Index 0x80000000 is outside the range the Solana derivation accepts. The failure is a system
  // error, and no entry is kept.
  auto [entry, err] = Create("SOL", 0x80000000);
  EXPECT_EQ(err.Code, ERROR_CODE_system_error_self);
  EXPECT_EQ(entry, nullptr);
  EXPECT_TRUE(keystore_->AddrsOther.Empty());
}

TEST_F(CoinEntryTest, FailedSaveKeepsTheEntryInMemory) {
  // The store's failure is returned as it is, with no entry pointer. Yet the entry was already
  // indexed before the save, and it stays.
  store_->result = Fail(ERROR_CODE_system_error_self, "disk full");
  auto [entry, err] = Create("XRP", 2);
  EXPECT_EQ(err, store_->result);
  EXPECT_EQ(entry, nullptr);
  ASSERT_NE(keystore_->AddrsOther.Find("XRP_2"), nullptr);
  auto [bytes, coinErr] = CreateCoinAddr(*keystore_, "", kPassword, kPassword);
  EXPECT_EQ(coinErr, store_->result);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(keystore_->Addrs.Size(), 1u);
}

TEST_F(CoinEntryTest, DefaultAddressesCountUpFromTheLast) {
  // Default addresses go into Addrs, keyed by AddressKey of the returned address bytes. Their text
  // form starts with the "Test" prefix.
  auto [first, err] = CreateCoinAddr(*keystore_, "a", kPassword, kPassword);
  ASSERT_TRUE(err.CheckSuccess()) << err;
  EXPECT_EQ(AddressCoin(first).String(), "TestHzQuYGvENzhQAdDxjmBWAUs3Gs64BUAJA5");
  auto [second, secondErr] = CreateCoinAddr(*keystore_, "b", kPassword, kPassword);
  ASSERT_TRUE(secondErr.CheckSuccess());
  const auto entries = keystore_->Addrs.Items();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]->Index, 0u);
  EXPECT_EQ(entries[1]->Index, 1u);
  EXPECT_EQ(entries[1]->CoinName, "QVZ");
  EXPECT_EQ(entries[1]->Purpose, 0x8000002Cu);
  EXPECT_EQ(entries[1]->CoinType, 0x800002DDu);
  EXPECT_EQ(keystore_->Addrs.Find(AddressKey(second)), entries[1]);
  EXPECT_EQ(store_->saves, 2);
  // The next one follows the last entry's index, not the count.
  entries[1]->Index = 7;
  ASSERT_TRUE(CreateCoinAddr(*keystore_, "", kPassword, kPassword).err.CheckSuccess());
  // The last index, 7, plus one gives 8, although only two entries existed before this one.
  EXPECT_EQ(keystore_->Addrs.Last()->Index, 8u);
  // The entry's keys are the Ed25519 pair whose public key the address hashes.
  const auto [puk, prk] = Opened(*entries[0]);
  EXPECT_EQ(ToBytes(ByteView(prk).last(32)), ToBytes(puk));
  // BuildAddr_old over the prefix and this entry's public key rebuilds the first address, tying
  // the address to the entry's keys.
  EXPECT_EQ(BuildAddr_old("Test", puk).value, first);
  // A coin password that differs from the seed password is refused here as well.
  EXPECT_EQ(CreateCoinAddr(*keystore_, "", kPassword, "other").err,
            Fail(ERROR_code_addr_password_unequal_seed_password));
}

TEST_F(CoinEntryTest, SameAddressAgainIsAppendedAndWinsTheLookup) {
  ASSERT_TRUE(CreateCoinAddr(*keystore_, "", kPassword, kPassword).err.CheckSuccess());
  auto [second, err] = CreateCoinAddr(*keystore_, "", kPassword, kPassword);
  ASSERT_TRUE(err.CheckSuccess()) << err;
  keystore_->Addrs.Last()->Index = 0;  // the next one is index 1 again
  auto [again, againErr] = CreateCoinAddr(*keystore_, "", kPassword, kPassword);
  ASSERT_TRUE(againErr.CheckSuccess()) << againErr;
  // Index 1 again derives the same address as the second entry. The new entry is appended and
  // takes the lookup over, and all three stay in the list.
  EXPECT_EQ(again, second);
  ASSERT_EQ(keystore_->Addrs.Size(), 3u);
  EXPECT_EQ(keystore_->Addrs.Find(AddressKey(second)), keystore_->Addrs.Last());
  // Each successful creation saves once, duplicates included.
  EXPECT_EQ(store_->saves, 3);
}

}  // namespace
}  // namespace keystore::store
