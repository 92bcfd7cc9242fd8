// The wallet file: its bytes, the round trip of every record, the states a
// crash can leave on the disk, the temporary files and their modes, and the
// failures of the file system.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "keystore/coin/registry.h"
#include "keystore/file/file_helpers.h"
#include "keystore/file/store_file.h"
#include "keystore/file/wallet_file.h"
#include "keystore/file/wallet_limits.h"
#include "keystore/file/wallet_proto.h"
#include "helpers/process.h"

namespace keystore {
namespace {

namespace fs = std::filesystem;
using testing::Unhex;

// Copies the bytes into a std::string through AsText, because the directory helper and the
// protobuf text setters take strings, not byte views.
std::string Text(ByteView bytes) { return std::string(AsText(bytes)); }

// A key store complete in form: a sealed seed beside a 32-byte check hash.
std::unique_ptr<Keystore> CompleteKeystore(std::int64_t index, std::string nickname = "") {
  // Each wallet test builds on this key store as a valid base. Its 32-byte seed has the 32-byte
  // check hash that CheckIntact wants for a non-empty seed. Its 16-byte salt and 4096 rounds load
  // without complaint, so in the hostile-field cases only the field a case changes is refused.
  auto keystore = std::make_unique<Keystore>();
  keystore->KeystoreIndex = index;
  keystore->Nickname = std::move(nickname);
  keystore->CryptedSeed = Bytes(32, 0xc5);
  keystore->Salt = Bytes(16, 0x5a);
  keystore->Rounds = 4096;
  keystore->CheckHash = Bytes(32, 0xcc);
  keystore->Version = 2;
  return keystore;
}

// An entry with every field set, each from `fill`, and its address when the
// coin has a builder; the caches are set too, and are never saved.
std::unique_ptr<CoinAddressInfo> FullEntry(const std::string& coinName, std::uint32_t index, std::uint8_t fill) {
  // Each byte field takes its own offset from fill, so two fields swapped on the round trip change
  // the bytes. With fill 0x10, CryptedPuk is 48 bytes of 0x11, CryptedPrk 48 of 0x12 and CheckHash
  // 32 of 0x13, and CoinType is 0x80000010.
  auto entry = std::make_unique<CoinAddressInfo>();
  entry->CoinName = coinName;
  entry->Purpose = 0x8000002C;
  entry->CoinType = 0x80000000u + fill;
  entry->Account = 0x80000000;
  entry->Change = 1;
  entry->Index = index;
  entry->Nickname = "entry " + std::to_string(fill);
  // A coin name with no builder leaves Addr null. The net and DH entries, made with an empty coin
  // name, rely on this.
  if (const auto builder = coin::GetCoinTypeFactory(coinName)) entry->Addr = builder->NewAddress(Bytes(20, fill));
  entry->CryptedPuk = Bytes(48, fill + 1);
  entry->CryptedPrk = Bytes(48, fill + 2);
  entry->CheckHash = Bytes(32, fill + 3);
  entry->PrkEncryptPwd = Bytes(16, fill + 4);
  entry->PrkEncryptPwdCheckHash = Bytes(32, fill + 5);
  // These caches are set only so ExpectRebuilt can see them come back empty after a load, which
  // shows they are not serialized.
  entry->AddrStr = "cached";
  entry->PukStr = "cached";
  entry->CheckHashTemp = SecureBytes(32, 7);
  entry->PrkEncryptPwdCheckHashTemp = SecureBytes(32, 8);
  return entry;
}

// The bytes of a wallet that holds only its prefix.
Bytes WalletBytes(const std::string& prefix) {
  // With an empty path and a null store, only Proto is called and nothing touches the disk. Tests
  // write these bytes by hand as the reference content of a wallet file.
  const Wallet wallet("", prefix, nullptr);
  return Proto(wallet).value;
}

// The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
// bits, so the result compares directly with 0600. A failed stat fails the expectation and leaves
// info zeroed, which gives 0.
std::uint32_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The process's file mode mask, set for one test.
class UmaskFor {
 public:
  // umask returns the previous mask. The destructor puts it back, so later tests run under the
  // mask the process had. Copying is deleted so that only one object restores it.
  explicit UmaskFor(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskFor() { ::umask(old_); }
  UmaskFor(const UmaskFor&) = delete;
  UmaskFor& operator=(const UmaskFor&) = delete;

 private:
  mode_t old_;
};

// The collections are written even when empty, so every encoding ends in the same two groups of
// bytes. Zero scalars add nothing. That is why setting the increment and UseKeystore to 1 and 2
// adds exactly two groups between the prefix and the collections.
TEST(WalletBytesTest, WalletStartsWithThePrefixAndEndsWithBothCollections) {
  Wallet wallet("", "Test", nullptr);
  EXPECT_EQ(Proto(wallet).value, Unhex("0a0454657374" "2a00" "3200"));
  wallet.KeystoreIndexIncrement = 1;
  wallet.UseKeystore = 2;
  EXPECT_EQ(Proto(wallet).value, Unhex("0a0454657374" "1801" "2002" "2a00" "3200"));
  EXPECT_EQ(Proto(Wallet("", "", nullptr)).value, Unhex("2a00" "3200"));
}

// The key store's own addrPre "Own" is not what is written: the expected bytes carry the wallet's
// prefix "Test". The net entry has neither a coin name nor an address, yet it is still encoded
// from its two byte fields.
TEST(WalletBytesTest, ZeroFieldsOfKeystoreAndEntryAreLeftOut) {
  Wallet wallet("", "Test", nullptr);
  auto keystore = std::make_unique<Keystore>();
  keystore->addrPre = "Own";  // the wallet's prefix is written
  keystore->CryptedSeed = {1, 2};
  keystore->Salt = {3};
  keystore->Rounds = 300;
  keystore->CheckHash = {4};
  keystore->Version = 2;
  auto coinEntry = std::make_unique<CoinAddressInfo>();
  coinEntry->CoinName = "QVZ";
  coinEntry->Purpose = 0x8000002C;
  coinEntry->CoinType = 0x800002DD;
  coinEntry->Account = 0x80000000;
  coinEntry->Addr = coin::GetCoinTypeFactory("QVZ")->NewAddress(Bytes{9, 9});
  coinEntry->CryptedPuk = {5};
  coinEntry->CryptedPrk = {6};
  keystore->AddAddr(std::move(coinEntry));
  auto net = std::make_unique<CoinAddressInfo>();
  net->CryptedPuk = {7};
  net->CheckHash = {8};
  keystore->AppendNetAddr(std::move(net));
  wallet.AddKeystore(std::move(keystore));

  // Index 0, no nickname, no other coins: no field 1, 2 or 11.
  const std::string keystoreHex =
      "1a0454657374" "22020102" "2a0103" "30ac02" "3a0104"
      // The coin entry at index 0: no Index, Change or Nickname.
      "4221" "0a0351565a" "10ac80808008" "18dd85808008" "2080808080" "08" "42020909" "4a0105" "520106"
      "4a06" "4a0107" "5a0108"
      "6002";
  // A key store that belongs to a wallet is serialized on its own here, and the result must match
  // the hex that is later nested inside the wallet.
  EXPECT_EQ(Proto(*wallet.Keystore.Last()).value, Unhex(keystoreHex));
  // The wallet message wraps exactly the same key store bytes as one length-delimited field,
  // placed between the prefix and the two empty collections.
  EXPECT_EQ(Proto(wallet).value, Unhex("0a0454657374" "1240" + keystoreHex + "2a003200"));
}

// Builds a raw protobuf Keystore with one CoinAddress per case, in case order, each carrying 20
// address bytes. It then checks which ones ConverProtoKeystore can rebuild into an address object.
TEST(WalletProtoTest, AddressIsRebuiltByTheBuilderOfItsCoin) {
  struct Case {
    std::string coinName;
    bool hasAddress;
  };
  const std::vector<Case> cases = {
      {"QVZ", true}, {"ETH", true}, {"QVZ_DH", false}, {"NO-SUCH-COIN", false}, {"", false}};
  ::protobuf::Keystore message;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ::protobuf::CoinAddress& item = *message.add_coinaddr();
    item.set_coinname(cases[i].coinName);
    // The byte value i+1 makes each case's address distinct and non-zero, so a lookup cannot match
    // the wrong entry.
    item.set_addr(Text(Bytes(20, static_cast<std::uint8_t>(i + 1))));
  }
  const auto keystore = ConverProtoKeystore(message);
  const auto entries = keystore->Addrs.Items();
  ASSERT_EQ(entries.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Bytes bytes(20, static_cast<std::uint8_t>(i + 1));
    const CoinAddressInfo& entry = *entries[i];
    // Every entry points back at the new key store, whether or not it has an address.
    EXPECT_EQ(entry.keystore, keystore.get());
    if (cases[i].hasAddress) {
      ASSERT_NE(entry.Addr, nullptr) << cases[i].coinName;
      EXPECT_EQ(entry.Addr->Bytes(), bytes);
      // Only entries whose coin has a builder enter the lookup, which is keyed by the raw address
      // bytes. Conver then writes the same bytes back out.
      EXPECT_EQ(keystore->Addrs.Find(AddressKey(bytes)), &entry);
      EXPECT_EQ(Conver(entry).addr(), Text(bytes));
    } else {
      // Kept in the list, out of the lookup, and its address bytes lost.
      EXPECT_EQ(entry.Addr, nullptr) << cases[i].coinName;
      EXPECT_EQ(keystore->Addrs.Find(AddressKey(bytes)), nullptr);
      EXPECT_TRUE(Conver(entry).addr().empty());
    }
  }
}

// A non-empty seed needs a 32-byte check hash and an empty seed needs a 64-byte one. So 16/32 and
// 0/64 are intact, while 16/64, 0/32 and 16/0 are not.
TEST(WalletFileIntactTest, CheckHashLengthFollowsTheSeed) {
  struct Case {
    std::size_t seed;
    std::size_t checkHash;
    bool intact;
  };
  const std::vector<Case> cases = {{16, 32, true}, {16, 64, false}, {0, 64, true}, {0, 32, false}, {16, 0, false}};
  for (const auto& c : cases) {
    Keystore keystore;
    keystore.CryptedSeed = Bytes(c.seed, 1);
    keystore.CheckHash = Bytes(c.checkHash, 2);
    EXPECT_EQ(CheckIntact(keystore), c.intact) << c.seed << " " << c.checkHash;
  }
  Wallet wallet("", "", nullptr);
  // A wallet with no key stores counts as intact.
  EXPECT_TRUE(CheckIntact(wallet));
  wallet.AddKeystore(CompleteKeystore(0));
  EXPECT_TRUE(CheckIntact(wallet));
  // A default key store has an empty seed and an empty hash. Zero bytes is neither 32 nor 64, so
  // this one key store makes the whole wallet fail.
  wallet.AddKeystore(std::make_unique<Keystore>());
  EXPECT_FALSE(CheckIntact(wallet));
}

// A temporary directory with the wallet's path in it.
class WalletFileTest : public ::testing::Test {
 protected:
  // Every wallet made here shares path_, so one wallet can save and a fresh one can load the same
  // file.
  std::unique_ptr<Wallet> NewWallet(const std::string& prefix = "Test") const { return NewWalletAt(path_, prefix); }
  static std::unique_ptr<Wallet> NewWalletAt(const std::string& path, const std::string& prefix) {
    // The store made by NewStoreFile is what Save and Load go through. A wallet built with a null
    // store fails both, as NoStoreIsAFailureWithAText shows.
    return std::make_unique<Wallet>(path, prefix, file::NewStoreFile(path));
  }
  void WriteBytes(const std::string& name, ByteView bytes) const { dir_.Write(name, Text(bytes)); }
  Bytes ReadBytes(const std::string& name) const { return ToBytes(AsBytes(dir_.Read(name))); }
  // The names in the directory, sorted.
  std::vector<std::string> Files() const {
    // The names are sorted so that comparisons with the expected vectors do not depend on the
    // order of directory iteration.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.Path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // dir_ is declared before path_ because members are built in declaration order, and path_'s
  // initializer calls dir_.File.
  testsupport::TempDir dir_;
  const std::string path_ = dir_.File("wallet.bin");
};

// Two key stores with entries of every list, and both collections filled.
std::unique_ptr<Wallet> FillWallet(std::unique_ptr<Wallet> wallet) {
  // Both counters are set non-zero so that they appear in the saved bytes; zero fields are left
  // out.
  wallet->KeystoreIndexIncrement = 1;
  wallet->UseKeystore = 1;
  // Key stores 0 and 1 get fills 0x10 and 0x20. Their six entries therefore carry fills 0x10–0x15
  // and 0x20–0x25, and no two entries in the wallet are the same.
  for (std::int64_t index : {0, 1}) {
    auto keystore = CompleteKeystore(index, "key store " + std::to_string(index));
    // This cache is set only so ExpectRebuilt can see it cleared by the load.
    keystore->CheckHashTemp = SecureBytes(32, 3);
    const auto fill = static_cast<std::uint8_t>(0x10 * (index + 1));
    // The two QVZ entries have a builder and go into the Addrs lookup. ETH and SOL go into
    // AddrsOther, where ExpectRebuilt finds them under "ETH_0" and "SOL_2".
    keystore->AddAddr(FullEntry("QVZ", 0, fill));
    keystore->AddAddr(FullEntry("QVZ", 1, fill + 1));
    keystore->AppendNetAddr(FullEntry("", 0, fill + 2));
    keystore->AppendDHAddr(FullEntry("", 0, fill + 3));
    keystore->AddAddrOther(FullEntry("ETH", 0, fill + 4));
    keystore->AddAddrOther(FullEntry("SOL", 2, fill + 5));
    wallet->AddKeystore(std::move(keystore));
  }
  wallet->PrkCoinAddrs.Salt = Bytes(16, 0x61);
  wallet->PrkCoinAddrs.Rounds = 2048;
  wallet->PrkCoinAddrs.Version = 2;
  // This entry has no key store of its own. After a load it points at a detached key store that
  // PrkCoinAddrs holds.
  wallet->PrkCoinAddrs.Addrs.Add("BTC_3", FullEntry("BTC", 3, 0x70));
  wallet->Prks.Salt = Bytes(16, 0x62);
  wallet->Prks.Rounds = 1024;
  wallet->Prks.CheckHash = Bytes(32, 0x63);
  auto info = std::make_unique<PrkInfo>();
  info->Index = 7;
  info->Nickname = "imported";
  info->CryptedPrk = Bytes(48, 0x64);
  // The imported key is stored under index 7, and ExpectRebuilt finds it again by that index.
  wallet->Prks.PrkList.Add(7, std::move(info));
  return wallet;
}

// What loading rebuilds: lookups, back-references, reset caches.
void ExpectRebuilt(const Wallet& wallet) {
  // The checks cover what the bytes cannot carry: pointers back to the owners, filled lookups, and
  // caches reset to their load-time values (RoundsTemp 1, empty check hashes, English mnemonics).
  ASSERT_EQ(wallet.Keystore.Size(), 2u);
  for (const Keystore* keystore : wallet.Keystore.Items()) {
    EXPECT_EQ(wallet.Keystore.Find(keystore->KeystoreIndex), keystore);
    EXPECT_EQ(keystore->wallet, &wallet);
    EXPECT_EQ(keystore->RoundsTemp, 1u);
    EXPECT_TRUE(keystore->CheckHashTemp.empty());
    EXPECT_EQ(keystore->MnemonicLang, mnemonic::English());
    for (const CoinAddressInfo* entry : keystore->Addrs.Items()) {
      EXPECT_EQ(entry->keystore, keystore);
      ASSERT_NE(entry->Addr, nullptr);
      EXPECT_EQ(keystore->Addrs.Find(AddressKey(entry->Addr->Bytes())), entry);
      EXPECT_TRUE(entry->AddrStr.empty());
      EXPECT_TRUE(entry->PukStr.empty());
      EXPECT_TRUE(entry->CheckHashTemp.empty());
      EXPECT_TRUE(entry->PrkEncryptPwdCheckHashTemp.empty());
    }
    // The net and DH lists each hold one entry. Its Addr stays null because its coin name is
    // empty, and only its back-reference is rebuilt.
    for (const auto* list : {&keystore->NetAddrs, &keystore->DHAddrs}) {
      ASSERT_EQ(list->size(), 1u);
      EXPECT_EQ(list->front()->keystore, keystore);
      EXPECT_EQ(list->front()->Addr, nullptr);
    }
    ASSERT_NE(keystore->AddrsOther.Find("ETH_0"), nullptr);
    EXPECT_EQ(keystore->AddrsOther.Find("ETH_0")->keystore, keystore);
    // SOL_2 was added last and is still last, so AddrsOther keeps insertion order through the
    // round trip.
    EXPECT_EQ(keystore->AddrsOther.Find("SOL_2"), keystore->AddrsOther.Last());
  }
  EXPECT_EQ(wallet.PrkCoinAddrs.wallet, &wallet);
  EXPECT_EQ(wallet.PrkCoinAddrs.RoundsTemp, 1u);
  const CoinAddressInfo* imported = wallet.PrkCoinAddrs.Addrs.Find("BTC_3");
  ASSERT_NE(imported, nullptr);
  // The detached key store copies the salt and rounds of PrkCoinAddrs and belongs to no wallet.
  // Without it, imported entries would have no key store to point at.
  ASSERT_NE(wallet.PrkCoinAddrs.detached, nullptr);
  EXPECT_EQ(imported->keystore, wallet.PrkCoinAddrs.detached.get());
  EXPECT_EQ(imported->keystore->wallet, nullptr);
  EXPECT_EQ(imported->keystore->Salt, wallet.PrkCoinAddrs.Salt);
  EXPECT_EQ(imported->keystore->Rounds, wallet.PrkCoinAddrs.Rounds);
  EXPECT_EQ(imported->keystore->RoundsTemp, 1u);
  EXPECT_EQ(wallet.Prks.wallet, &wallet);
  ASSERT_NE(wallet.Prks.PrkList.Find(7), nullptr);
  EXPECT_EQ(wallet.Prks.PrkList.Find(7)->Nickname, "imported");
}

// Save writes exactly the bytes Proto gives and leaves no temporary file. Re-serializing the
// loaded wallet must give the same bytes, which catches any field that was dropped or swapped.
TEST_F(WalletFileTest, EveryFieldAndEntryMakesTheRoundTrip) {
  const auto saved = FillWallet(NewWallet());
  ASSERT_EQ(Save(*saved), Success());
  const Bytes bytes = Proto(*saved).value;
  EXPECT_EQ(ReadBytes("wallet.bin"), bytes);
  EXPECT_EQ(Files(), std::vector<std::string>{"wallet.bin"});

  // The empty prefix shows that the loaded prefix comes from the file, not from the wallet being
  // loaded into.
  auto loaded = NewWallet("");
  ASSERT_EQ(Load(*loaded), Success());
  EXPECT_EQ(Proto(*loaded).value, bytes);
  ExpectRebuilt(*loaded);
  EXPECT_EQ(loaded->addrPre, "Test");
  EXPECT_EQ(loaded->filepath, path_);
  EXPECT_NE(loaded->store, nullptr);
  EXPECT_EQ(loaded->CheckPwd, nullptr);  // Load keeps the wallet's own

  // ParseWallet builds a wallet with no path and no store. Unlike Load, it sets up its own
  // CheckPwd flag, which starts out false.
  auto [parsed, err] = ParseWallet(bytes);
  ASSERT_FALSE(err) << err;
  EXPECT_EQ(Proto(*parsed).value, bytes);
  ExpectRebuilt(*parsed);
  EXPECT_TRUE(parsed->filepath.empty());
  EXPECT_EQ(parsed->store, nullptr);
  ASSERT_NE(parsed->CheckPwd, nullptr);
  EXPECT_FALSE(parsed->CheckPwd->load());
}

// A temporary file is the wallet's name, a dot and digits only. When a file exists, it wins and
// the temporaries are removed. When only temporaries exist, the lowest name in byte order is
// renamed onto the file and the others stay. Byte order puts "10" before "9", so wallet.bin.10 (A)
// is taken.
TEST_F(WalletFileTest, LoadSettlesWhatAnInterruptedSaveLeft) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // file name, prefix of the wallet it holds
    std::uint64_t code;
    std::string loadedPrefix;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {"file only", {{"wallet.bin", "A"}}, ERROR_CODE_success, "A", {"wallet.bin"}},
      {"temporary only", {{"wallet.bin.1700000000", "A"}}, ERROR_CODE_success, "A", {"wallet.bin"}},
      {"file and temporary",
       {{"wallet.bin", "A"}, {"wallet.bin.1700000000", "B"}},
       ERROR_CODE_success,
       "A",
       {"wallet.bin"}},
      {"two temporaries",
       {{"wallet.bin.1700000001", "B"}, {"wallet.bin.1700000000", "A"}},
       ERROR_CODE_success,
       "A",
       {"wallet.bin", "wallet.bin.1700000001"}},
      {"byte order, not number order",
       {{"wallet.bin.9", "B"}, {"wallet.bin.10", "A"}},
       ERROR_CODE_success,
       "A",
       {"wallet.bin", "wallet.bin.9"}},
      {"nothing", {}, ERROR_code_wallet_file_not_exist, "Keep", {}},
      {"siblings that are no temporaries",
       {{"wallet.bin.bak", "B"}, {"wallet.bin.1x", "B"}, {"wallet.bin.", "B"}},
       ERROR_code_wallet_file_not_exist,
       "Keep",
       {"wallet.bin.", "wallet.bin.1x", "wallet.bin.bak"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The directory is emptied between cases, so one case's files cannot affect the next.
    for (const auto& name : Files()) fs::remove(dir_.File(name));
    for (const auto& [name, prefix] : c.files) WriteBytes(name, WalletBytes(prefix));
    auto wallet = NewWallet("Keep");
    EXPECT_EQ(Load(*wallet), Fail(c.code));
    // When the load fails, the wallet keeps the prefix "Keep": nothing of it is replaced.
    EXPECT_EQ(wallet->addrPre, c.loadedPrefix);
    EXPECT_EQ(Files(), c.after);
    if (c.code != ERROR_CODE_success) continue;
    // The next load leaves the file alone.
    EXPECT_EQ(Load(*wallet), Success());
    EXPECT_EQ(Files(), std::vector<std::string>{"wallet.bin"});
    EXPECT_EQ(ReadBytes("wallet.bin"), WalletBytes(c.loadedPrefix));
  }
}

// Every save writes both collections: a file without them was cut short or
// is no wallet, and never reads as an empty wallet.
TEST_F(WalletFileTest, FileWithoutThePartsEverySaveWritesIsDamaged) {
  // Cutting two bytes drops the last collection and cutting four drops both. An empty file is also
  // reported as incomplete rather than as missing. Each one names what is missing and leaves the
  // prefix alone.
  const Bytes whole = WalletBytes("Test");
  for (const std::size_t size : {std::size_t{0}, whole.size() - 4, whole.size() - 2}) {
    SCOPED_TRACE(size);
    WriteBytes("wallet.bin", ByteView(whole).first(size));
    auto wallet = NewWallet("Keep");
    const ERROR err = Load(*wallet);
    EXPECT_EQ(err.Code, ERROR_code_wallet_incomplete) << err;
    EXPECT_NE(err.Msg.find("missing"), std::string::npos) << err;
    EXPECT_EQ(wallet->addrPre, "Keep");
    // ParseWallet applies the same check, so parsing bytes without a file refuses them too.
    EXPECT_TRUE(ParseWallet(ByteView(whole).first(size)).err);
  }
  WriteBytes("wallet.bin", whole);
  EXPECT_EQ(Load(*NewWallet("")), Success());
}

// Bytes that do not decode are reported with the not-exist code and a text. The wallet keeps both
// its prefix and its key store 3.
TEST_F(WalletFileTest, GarbageLeavesTheWalletAsItWas) {
  WriteBytes("wallet.bin", Unhex("0a05414243"));  // a text longer than the bytes left
  auto wallet = NewWallet("Keep");
  wallet->AddKeystore(CompleteKeystore(3));
  const ERROR err = Load(*wallet);
  EXPECT_EQ(err.Code, ERROR_code_wallet_file_not_exist);
  EXPECT_FALSE(err.Msg.empty());
  EXPECT_EQ(wallet->addrPre, "Keep");
  ASSERT_EQ(wallet->Keystore.Size(), 1u);
  EXPECT_NE(wallet->Keystore.Find(3), nullptr);
  EXPECT_FALSE(ParseWallet(Unhex("0a05414243")).err.Text().empty());
}

// Fields 15 and 16 are appended after a valid wallet. The load skips them, and the next save
// writes only the fields it knows, byte for byte equal to the plain wallet.
TEST_F(WalletFileTest, UnknownFieldsAreSkippedAndGoneAfterTheNextSave) {
  const Bytes known = WalletBytes("Test");
  Bytes withUnknown = known;
  const Bytes unknown = Unhex("7805" "8201026869");  // field 15 varint, field 16 text
  withUnknown.insert(withUnknown.end(), unknown.begin(), unknown.end());
  WriteBytes("wallet.bin", withUnknown);
  auto wallet = NewWallet("");
  ASSERT_EQ(Load(*wallet), Success());
  EXPECT_EQ(wallet->addrPre, "Test");
  ASSERT_EQ(Save(*wallet), Success());
  EXPECT_EQ(ReadBytes("wallet.bin"), known);
}

// Unlike undecodable or out-of-bounds content, an incomplete key store is still installed: the
// load reports incomplete, and the key store keeps its nickname and back-reference.
TEST_F(WalletFileTest, IncompleteKeystoreLoadsWithItsCode) {
  auto saved = NewWallet();
  auto keystore = CompleteKeystore(0, "half made");
  keystore->CryptedSeed.clear();  // 32 bytes of check hash want a sealed seed
  saved->AddKeystore(std::move(keystore));
  ASSERT_EQ(Save(*saved), Success());
  auto wallet = NewWallet();
  EXPECT_EQ(Load(*wallet), Fail(ERROR_code_wallet_incomplete));
  ASSERT_NE(wallet->Keystore.Find(0), nullptr);
  EXPECT_EQ(wallet->Keystore.Find(0)->Nickname, "half made");
  EXPECT_EQ(wallet->Keystore.Find(0)->wallet, wallet.get());
}

// Both key stores survive in list order, while Find by index returns the later one. Re-serializing
// still matches, so the duplicate is neither merged nor dropped.
TEST_F(WalletFileTest, KeystoresWithOneIndexAreBothKept) {
  auto saved = NewWallet();
  saved->AddKeystore(CompleteKeystore(0, "first"));
  saved->AddKeystore(CompleteKeystore(0, "second"));
  ASSERT_EQ(Save(*saved), Success());
  auto wallet = NewWallet();
  ASSERT_EQ(Load(*wallet), Success());
  const auto keystores = wallet->Keystore.Items();
  ASSERT_EQ(keystores.size(), 2u);
  EXPECT_EQ(keystores[0]->Nickname, "first");
  EXPECT_EQ(keystores[0]->wallet, wallet.get());
  EXPECT_EQ(wallet->Keystore.Find(0), keystores[1]);
  EXPECT_EQ(Proto(*wallet).value, Proto(*saved).value);
}

// Serialization fails before any write. Save therefore reports a system error that mentions UTF-8,
// and the earlier file stays byte for byte.
TEST_F(WalletFileTest, TextThatIsNotUtf8IsNotWritten) {
  auto wallet = NewWallet();
  Keystore* keystore = wallet->AddKeystore(CompleteKeystore(0));
  ASSERT_EQ(Save(*wallet), Success());
  const Bytes before = ReadBytes("wallet.bin");
  keystore->Nickname = "\xff\xfe";
  EXPECT_TRUE(Proto(*wallet).err);
  const ERROR err = Save(*wallet);
  EXPECT_EQ(err.Code, ERROR_CODE_system_error_self);
  EXPECT_NE(err.Msg.find("UTF-8"), std::string::npos) << err;
  EXPECT_EQ(ReadBytes("wallet.bin"), before);
}

// A key store inside a wallet saves the whole wallet to the wallet's file, with the wallet's
// prefix "Test" rather than its own "Own".
TEST_F(WalletFileTest, KeystoreSavesItsWalletOrItsOwnFile) {
  auto wallet = NewWallet();
  Keystore* inWallet = wallet->AddKeystore(CompleteKeystore(0));
  inWallet->addrPre = "Own";
  ASSERT_EQ(Save(*inWallet), Success());
  EXPECT_EQ(ReadBytes("wallet.bin"), Proto(*wallet).value);
  EXPECT_EQ(ParseWallet(ReadBytes("wallet.bin")).value->Keystore.Last()->addrPre, "Test");

  // Without a wallet: one Keystore message in a file of its own.
  const std::string ownPath = dir_.File("keystore.bin");
  // A key store with no wallet uses its own store and writes a single Keystore message that keeps
  // its own prefix "Own".
  auto alone = CompleteKeystore(4, "alone");
  alone->addrPre = "Own";
  alone->AddAddr(FullEntry("QVZ", 0, 0x20));
  alone->AddAddrOther(FullEntry("ETH", 1, 0x30));
  alone->AppendNetAddr(FullEntry("", 0, 0x40));
  alone->store = file::NewStoreFile(ownPath);
  ASSERT_EQ(Save(*alone), Success());
  EXPECT_EQ(ReadBytes("keystore.bin"), Proto(*alone).value);
  EXPECT_EQ(ParseKeystore(ReadBytes("keystore.bin")).value->Nickname, "alone");

  // Loading into an existing key store keeps its KeystoreIndex 9 and Version 1, not the file's 4
  // and 2. Every other field is replaced, and the loaded entries are pointed back at this object.
  Keystore into;
  into.KeystoreIndex = 9;
  into.Version = 1;
  into.store = file::NewStoreFile(ownPath);
  ASSERT_EQ(Load(into), Success());
  EXPECT_EQ(into.KeystoreIndex, 9);
  EXPECT_EQ(into.Version, 1u);
  EXPECT_EQ(into.Nickname, "alone");
  EXPECT_EQ(into.addrPre, "Own");
  EXPECT_EQ(into.CheckHash, alone->CheckHash);
  ASSERT_EQ(into.Addrs.Size(), 1u);
  EXPECT_EQ(into.Addrs.Find(AddressKey(Bytes(20, 0x20))), into.Addrs.Last());
  EXPECT_EQ(into.Addrs.Last()->keystore, &into);
  ASSERT_NE(into.AddrsOther.Find("ETH_1"), nullptr);
  EXPECT_EQ(into.AddrsOther.Find("ETH_1")->keystore, &into);
  ASSERT_EQ(into.NetAddrs.size(), 1u);
  EXPECT_EQ(into.NetAddrs[0]->keystore, &into);

  // Incomplete: the content is taken all the same, pointing at this key store.
  alone->CheckHash.resize(10);
  ASSERT_EQ(Save(*alone), Success());
  EXPECT_EQ(Load(into), Fail(ERROR_code_wallet_incomplete));
  EXPECT_EQ(into.CheckHash.size(), 10u);
  EXPECT_EQ(into.AddrsOther.Find("ETH_1")->keystore, &into);

  // For a key store file, bytes that do not parse give a system error, unlike the not-exist code a
  // wallet load gives for garbage.
  WriteBytes("keystore.bin", Unhex("ff"));
  EXPECT_EQ(Load(into).Code, ERROR_CODE_system_error_self);
  EXPECT_TRUE(ParseKeystore(Unhex("ff")).err);
}

TEST_F(WalletFileTest, NoStoreIsAFailureWithAText) {
  // With a null store, each of the four calls fails with a system error and a non-empty message
  // instead of touching any file.
  Wallet wallet("", "Test", nullptr);
  Keystore keystore;
  for (const ERROR& err : {Save(wallet), Load(wallet), Save(keystore), Load(keystore)}) {
    EXPECT_EQ(err.Code, ERROR_CODE_system_error_self);
    EXPECT_FALSE(err.Msg.empty());
  }
}

// Before the save, the missing directories make the load report not-exist. Save then creates a/b,
// and a fresh wallet loads from there.
TEST_F(WalletFileTest, SaveMakesTheMissingDirectories) {
  const std::string nested = dir_.File("a/b/wallet.bin");
  auto wallet = NewWalletAt(nested, "Test");
  EXPECT_EQ(Load(*wallet), Fail(ERROR_code_wallet_file_not_exist));
  ASSERT_EQ(Save(*wallet), Success());
  EXPECT_TRUE(fs::is_directory(dir_.File("a/b")));
  EXPECT_EQ(Load(*NewWalletAt(nested, "")), Success());
}

// SaveFile returns a failure that is false on success. Two saves back to back leave the second
// content and no leftover temporary.
TEST_F(WalletFileTest, SavingTwiceInOneSecondKeepsTheSecond) {
  ASSERT_FALSE(file::SaveFile(path_, WalletBytes("first")));
  ASSERT_FALSE(file::SaveFile(path_, WalletBytes("second")));
  EXPECT_EQ(ReadBytes("wallet.bin"), WalletBytes("second"));
  EXPECT_EQ(Files(), std::vector<std::string>{"wallet.bin"});
}

TEST_F(WalletFileTest, FileAndTemporaryAreOwnerOnly) {
  // A zero mask keeps the mode the writer asks for from being narrowed. The 0600 result then comes
  // from the writer itself, not from the process mask.
  const UmaskFor noMask(0);
  // A temporary file an earlier save left in this second (or the next) with a wide mode.
  const auto now = std::time(nullptr);
  // Files left at this second and the next, with mode 0777, sit where a time-based temporary name
  // could fall. The saved file must still end up 0600 and not inherit their mode.
  for (auto second : {now, now + 1}) {
    const std::string left = path_ + "." + std::to_string(second);
    dir_.Write(fs::path(left).filename().string(), "old");
    fs::permissions(left, fs::perms::all);
  }
  ASSERT_FALSE(file::SaveFile(path_, WalletBytes("Test")));
  EXPECT_EQ(ModeOf(path_), 0600u);

  // A rename that fails takes its temporary file away.
  const std::string target = dir_.File("target");
  // A directory with content inside cannot be replaced by a rename, so the save fails. It must
  // still remove the temporary file it made beside target.
  fs::create_directories(target + "/inside");
  EXPECT_TRUE(file::SaveFile(target, WalletBytes("Test")));
  for (const auto& name : Files()) EXPECT_FALSE(name.starts_with("target.")) << name;
}

// The file names contain glob characters. If they were read as a pattern, "w?.bin" would take
// wX.bin.1 for one of its temporaries, so the test checks that only the literal name plus dot plus
// digits counts.
TEST_F(WalletFileTest, TemporaryFilesAreMatchedLiterally) {
  const auto sorted = [](std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  for (const std::string name : {"w*.bin", "w?.bin", "w[X].bin"}) {
    SCOPED_TRACE(name);
    for (const auto& file : Files()) fs::remove(dir_.File(file));
    // A pattern would take the first for a temporary of the name.
    dir_.Write("wX.bin.1", "other");
    dir_.Write(name + ".bak", "backup");
    // There is no file and no digit-suffixed temporary, so nothing is renamed; the .bak file and
    // the other name's file are left alone.
    EXPECT_FALSE(file::RenameTempFile(dir_.File(name)));
    EXPECT_EQ(Files(), sorted({name + ".bak", "wX.bin.1"}));

    dir_.Write(name, "current");
    dir_.Write(name + ".7", "temporary");
    // When both the file and a temporary exist, the file is kept and the temporary removed, while
    // wX.bin.1 keeps its content.
    EXPECT_FALSE(file::RenameTempFile(dir_.File(name)));
    EXPECT_EQ(Files(), sorted({name, name + ".bak", "wX.bin.1"}));
    EXPECT_EQ(dir_.Read("wX.bin.1"), "other");

    fs::remove(dir_.File(name));
    dir_.Write(name + ".8", "temporary");
    // With only a temporary present, it is renamed onto the literal name, and its content becomes
    // the file's.
    EXPECT_FALSE(file::RenameTempFile(dir_.File(name)));
    EXPECT_EQ(dir_.Read(name), "temporary");
    EXPECT_EQ(Files(), sorted({name, name + ".bak", "wX.bin.1"}));
  }
}

TEST_F(WalletFileTest, FileSystemFailuresAreCodeTwoWithTheSystemText) {
  dir_.Write("plain", "a file, not a directory");
  fs::create_directories(dir_.File("dir.bin/inside"));
  struct Case {
    std::string what;
    std::string path;
    bool save;
    std::string text;
  };
  // Each case must report a system error whose message holds the operating system's text for the
  // error: "Not a directory" or "Is a directory".
  const std::vector<Case> cases = {
      {"save below a file", dir_.File("plain/wallet.bin"), true, "Not a directory"},
      {"save over a directory", dir_.File("dir.bin"), true, "Is a directory"},
      {"load below a file", dir_.File("plain/wallet.bin"), false, "Not a directory"},
      {"load a directory", dir_.File("dir.bin"), false, "Is a directory"},
  };
  for (const auto& c : cases) {
    auto wallet = NewWalletAt(c.path, "Test");
    const ERROR err = c.save ? Save(*wallet) : Load(*wallet);
    EXPECT_EQ(err.Code, ERROR_CODE_system_error_self) << c.what;
    EXPECT_NE(err.Msg.find(c.text), std::string::npos) << c.what << ": " << err;
  }
}

TEST_F(WalletFileTest, ReadOnlyDirectoryKeepsTheOldFile) {
  const std::string locked = dir_.File("locked");
  fs::create_directories(locked);
  auto wallet = NewWalletAt(locked + "/wallet.bin", "Test");
  ASSERT_EQ(Save(*wallet), Success());
  // Without write permission on the directory the writer cannot create its temporary file, so a
  // save there must fail.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  // A user who can still write here, such as root, would defeat the test, so it restores the mode
  // and skips.
  if (::access(locked.c_str(), W_OK) == 0) {
    fs::permissions(locked, fs::perms::owner_all);
    GTEST_SKIP() << "this user writes into read-only directories";
  }
  wallet->addrPre = "Changed";
  const ERROR err = Save(*wallet);
  // The mode is restored right after the save, before any check, so the temporary directory can be
  // removed on teardown whatever the checks report.
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(err.Code, ERROR_CODE_system_error_self);
  EXPECT_NE(err.Msg.find("Permission denied"), std::string::npos) << err;
  EXPECT_EQ(ReadBytes("locked/wallet.bin"), WalletBytes("Test"));
}

// A name planted where the writer puts its temporary file, a symbolic link
// above all, is never written through: the writer moves on to a free name,
// and when every name it could use is taken it fails and touches nothing.
TEST_F(WalletFileTest, PlantedTemporaryNamesAreNeverWrittenThrough) {
  dir_.Write("target", "precious");
  // The name generator yields "0", "1" and so on up to limit−1, then starts again at "0". With
  // limit 3, every name it offers is a planted link; with limit 4, ".3" is free.
  const auto counting = [](int limit) {
    return [next = 0, limit]() mutable { return std::to_string(next++ % limit); };
  };
  for (int i = 0; i < 3; ++i) fs::create_symlink(dir_.File("target"), path_ + "." + std::to_string(i));
  // Every name the generator offers is taken, so the save fails and does not create wallet.bin.
  EXPECT_TRUE(file::SaveFile(path_, WalletBytes("Test"), file::SaveMode::Replace, counting(3)));
  EXPECT_FALSE(fs::exists(path_));
  // With ".3" free, the save succeeds. The link target keeps "precious" and all three links stay
  // links.
  ASSERT_FALSE(file::SaveFile(path_, WalletBytes("Test"), file::SaveMode::Replace, counting(4)));
  EXPECT_EQ(ReadBytes("wallet.bin"), WalletBytes("Test"));
  EXPECT_EQ(dir_.Read("target"), "precious");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(fs::is_symlink(path_ + "." + std::to_string(i)));
  // The default names are random digits, which the recovery pattern matches.
  const std::string digits = file::RandomDigits();
  EXPECT_EQ(digits.size(), 19u);
  EXPECT_TRUE(std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }));
  // A load neither follows nor removes them: they are no files of ours.
  EXPECT_EQ(Load(*NewWallet("")), Success());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(fs::is_symlink(path_ + "." + std::to_string(i)));
}

// A write the file system refuses half way leaves the old file and no
// temporary: a file size limit stands in for a full disk.
TEST_F(WalletFileTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
  ASSERT_FALSE(file::SaveFile(path_, WalletBytes("old")));
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going over the file size limit raises SIGXFSZ, which would end the process. Ignoring it makes
  // the write return an error instead.
  const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // An 8-byte limit is smaller than the new wallet, so the write stops part way. The old limit and
  // signal handler are restored before the checks.
  small.rlim_cur = 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Failure err = file::SaveFile(path_, WalletBytes("a longer prefix than eight bytes"));
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldSignal);
  EXPECT_TRUE(err);
  EXPECT_EQ(ReadBytes("wallet.bin"), WalletBytes("old"));
  // The old file is intact and the half-written temporary is gone.
  EXPECT_EQ(Files(), std::vector<std::string>{"wallet.bin"});
}

// A file of the wallet's name that the writer did not make: a link or
// another user's file beside it is never adopted or removed, and a load of
// something that is no regular file, or too big to be a wallet, is refused
// before it is read.
TEST_F(WalletFileTest, LoadsTakeOnlyWhatIsOurs) {
  dir_.Write("elsewhere", Text(WalletBytes("Planted")));
  // A link with a digit suffix looks like a temporary, but it is not adopted. The load reports
  // not-exist and leaves the link and the prefix as they were.
  fs::create_symlink(dir_.File("elsewhere"), path_ + ".1");
  auto wallet = NewWallet("Keep");
  EXPECT_EQ(Load(*wallet), Fail(ERROR_code_wallet_file_not_exist));
  EXPECT_TRUE(fs::is_symlink(path_ + ".1"));
  EXPECT_EQ(wallet->addrPre, "Keep");

  // /dev/zero would never end if read and /dev/null reads as empty. Both are refused as not
  // regular files before any read.
  for (const std::string device : {"/dev/zero", "/dev/null"}) {
    auto at = NewWalletAt(device, "");
    const ERROR err = Load(*at);
    EXPECT_EQ(err.Code, ERROR_code_wallet_incomplete) << device << ": " << err;
    EXPECT_NE(err.Msg.find("not a regular file"), std::string::npos) << err;
  }
  // The file is one byte over kMaxWalletFileSize, so it is refused by size without being parsed.
  fs::resize_file(dir_.File("elsewhere"), file::kMaxWalletFileSize + 1);
  const ERROR big = Load(*NewWalletAt(dir_.File("elsewhere"), ""));
  EXPECT_EQ(big.Code, ERROR_code_wallet_incomplete) << big;
}

// Files no save writes: every field is checked against its bounds before
// any work, and a violation is 40007 naming the field, the wallet untouched.
TEST_F(WalletFileTest, HostileFieldsAreRefusedByName) {
  struct Case {
    std::string field;
    std::function<void(Wallet&)> change;
  };
  const std::vector<Case> cases = {
      {"Keystore[0].CoinAddr[0].Addr", [](Wallet& w) {
         w.Keystore.Last()->Addrs.Last()->Addr = coin::GetCoinTypeFactory("QVZ")->NewAddress(Bytes(100'000, 7));
       }},
      {"Keystore[0].Rounds", [](Wallet& w) { w.Keystore.Last()->Rounds = 2'147'483'647; }},
      {"Keystore[0].Rounds", [](Wallet& w) { w.Keystore.Last()->Rounds = 1; }},
      {"Keystore[0].Salt", [](Wallet& w) { w.Keystore.Last()->Salt = Bytes(17, 1); }},
      {"Keystore[0].Salt", [](Wallet& w) { w.Keystore.Last()->Salt.clear(); }},
      {"Keystore[0].CryptedSeed", [](Wallet& w) { w.Keystore.Last()->CryptedSeed = Bytes(1 << 20, 1); }},
      {"Keystore[0].NetAddr[0].CheckHash", [](Wallet& w) { w.Keystore.Last()->NetAddrs[0]->CheckHash = Bytes(65, 1); }},
      {"Keystore[0].Nickname", [](Wallet& w) { w.Keystore.Last()->Nickname = std::string(5000, 'n'); }},
      {"Keystore[0].Version", [](Wallet& w) { w.Keystore.Last()->Version = 4; }},
      {"Prks.Rounds", [](Wallet& w) {
         // The salt is set so that the rounds are the only field out of range.
         w.Prks.Salt = Bytes(16, 1);
         w.Prks.Rounds = 100'000'001;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    auto saved = NewWallet();
    saved->AddKeystore(CompleteKeystore(0));
    saved->Keystore.Last()->AddAddr(FullEntry("QVZ", 0, 1));
    saved->Keystore.Last()->AppendNetAddr(FullEntry("", 0, 2));
    c.change(*saved);
    ASSERT_EQ(Save(*saved), Success());
    auto wallet = NewWallet("Keep");
    const ERROR err = Load(*wallet);
    EXPECT_EQ(err.Code, ERROR_code_wallet_incomplete) << err;
    EXPECT_TRUE(err.Msg.starts_with(c.field)) << err;
    EXPECT_EQ(wallet->addrPre, "Keep");
    // ParseWallet applies the same bounds to bytes that come from no file.
    EXPECT_TRUE(ParseWallet(ReadBytes("wallet.bin")).err);
  }
}

// A whole wallet cut short at any byte never loads as another wallet.
TEST_F(WalletFileTest, TruncatedWalletsNeverLoad) {
  auto saved = FillWallet(NewWallet());
  ASSERT_EQ(Save(*saved), Success());
  const Bytes whole = ReadBytes("wallet.bin");
  // Every prefix from 0 to one byte short of the whole must fail as incomplete or not-exist.
  // ASSERT stops at the first size that loads instead of reporting every later one.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    WriteBytes("wallet.bin", ByteView(whole).first(size));
    const ERROR err = Load(*NewWallet(""));
    ASSERT_TRUE(err.Code == ERROR_code_wallet_incomplete || err.Code == ERROR_code_wallet_file_not_exist)
        << size << ": " << err;
  }
}

}  // namespace
}  // namespace keystore
