/*
 * Tests for the record types. Key gives lowercase hex text, and KeyPair returns the two keys it
 * was built with. IndexedList keeps every item in insertion order and keeps a key index in which
 * the latest item added under a key wins the lookup. Keystore and Wallet wrap that list: they take
 * ownership of each entry or keystore and set its back-pointer to the owner. A keystore added to a
 * wallet then reports the wallet's file path and address prefix instead of its own.
 */
#include <gtest/gtest.h>

#include "keystore/records/key.h"
#include "keystore/records/wallet.h"

namespace keystore {
namespace {

TEST(KeyTest, StringIsLowerCaseHex) {
  // A default Key holds 32 zero bytes, so its text is 64 '0' digits.
  EXPECT_EQ(Key().String(), std::string(64, '0'));
  Bytes counting(32);
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(Key(counting).String(), "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  EXPECT_EQ(Key(Bytes{0xab, 0xcd}).String().substr(0, 6), "abcd00");  // short input zero-filled
  const KeyPair pair{Key(Bytes(32, 1)), Key(Bytes(32, 2))};
  EXPECT_EQ(pair.GetPublicKey(), Key(Bytes(32, 1)));
  EXPECT_EQ(pair.GetPrivateKey(), Key(Bytes(32, 2)));
}

TEST(IndexedListTest, EveryItemStaysAndTheLaterWinsTheLookup) {
  IndexedList<int, std::string> list;
  EXPECT_NE(list.Add("a", std::make_unique<int>(1)), nullptr);
  EXPECT_NE(list.Add("b", std::make_unique<int>(2)), nullptr);
  // A taken key: the item is appended and takes the key over.
  int* third = list.Add("a", std::make_unique<int>(3));
  EXPECT_EQ(list.Find("a"), third);
  // Appended without a key: only the list has it.
  EXPECT_EQ(*list.Append(std::make_unique<int>(4)), 4);
  // Null items are refused. Add and Append return null, the size stays at four and "c" never
  // enters the index.
  EXPECT_EQ(list.Add("c", nullptr), nullptr);
  EXPECT_EQ(list.Append(nullptr), nullptr);
  ASSERT_EQ(list.Size(), 4u);
  EXPECT_EQ(list.Find("c"), nullptr);
  EXPECT_EQ(*list.Last(), 4);
  const auto items = list.Items();
  EXPECT_EQ(*items[0], 1);
  // Items keeps insertion order. Slot 0 still holds the first "a" item even though Find no longer
  // reaches it.
  EXPECT_EQ(items[1], list.Find("b"));
  EXPECT_EQ(items[2], third);
  list.Clear();
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.Find("a"), nullptr);
}

// Builds a bare entry for AddAddrOther, which indexes it under OtherAddressKey of its coin name
// and index.
std::unique_ptr<CoinAddressInfo> OtherEntry(std::string coin, std::uint32_t index) {
  auto entry = std::make_unique<CoinAddressInfo>();
  entry->CoinName = std::move(coin);
  entry->Index = index;
  return entry;
}

TEST(RecordsTest, OtherCoinEntriesAreFoundByCoinAndIndexTheLaterWinning) {
  Keystore keystore;
  CoinAddressInfo* eth0 = keystore.AddAddrOther(OtherEntry("ETH", 0));
  CoinAddressInfo* eth1 = keystore.AddAddrOther(OtherEntry("ETH", 1));
  CoinAddressInfo* sol0 = keystore.AddAddrOther(OtherEntry("SOL", 0));
  CoinAddressInfo* eth0Again = keystore.AddAddrOther(OtherEntry("ETH", 0));
  EXPECT_EQ(OtherAddressKey("ETH", 0), "ETH_0");
  EXPECT_EQ(keystore.AddrsOther.Find("ETH_1"), eth1);
  EXPECT_EQ(keystore.AddrsOther.Find("SOL_0"), sol0);
  EXPECT_EQ(keystore.AddrsOther.Find("ETH_0"), eth0Again);
  // The entry whose key was taken again stays, reachable through the list.
  const auto items = keystore.AddrsOther.Items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0], eth0);
  // Every adopted entry has its back-pointer set, including the one whose key was taken over.
  for (const CoinAddressInfo* entry : items) EXPECT_EQ(entry->keystore, &keystore);
}

TEST(RecordsTest, AnAddressWithoutBytesIsKeptButNotIndexed) {
  Keystore keystore;
  CoinAddressInfo* entry = keystore.AddAddr(std::make_unique<CoinAddressInfo>());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->keystore, &keystore);
  EXPECT_EQ(keystore.Addrs.Last(), entry);
  // The empty address key finds nothing, so the entry sits only in the list, reachable through
  // Last.
  EXPECT_EQ(keystore.Addrs.Find(AddressKey({})), nullptr);
}

TEST(RecordsTest, TheWalletsFileAndPrefixWinOverTheKeystoresOwn) {
  auto owned = std::make_unique<Keystore>();
  owned->filepath = "own.bin";
  owned->addrPre = "Own";
  EXPECT_EQ(GetFilePath(*owned), "own.bin");
  EXPECT_EQ(GetAddrPre(*owned), "Own");
  Wallet wallet("dir/wallet.bin", "Test", nullptr);
  // AddKeystore takes ownership. From then on GetFilePath and GetAddrPre answer with the wallet's
  // values, not the fields set above.
  Keystore* added = wallet.AddKeystore(std::move(owned));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(GetFilePath(*added), "dir/wallet.bin");
  EXPECT_EQ(GetAddrPre(*added), "Test");
}

TEST(RecordsTest, OwnersTakeEntriesAndPointBackAtThem) {
  Wallet wallet("w.bin", "Test", nullptr);
  // Indices 0, 1 and 1 give three keystores. Find(1) returns the third one added, which sits at
  // Items()[2].
  for (std::int64_t index : {0, 1, 1}) {
    auto keystore = std::make_unique<Keystore>();
    keystore->KeystoreIndex = index;
    wallet.AddKeystore(std::move(keystore));
  }
  ASSERT_EQ(wallet.Keystore.Size(), 3u);  // index 1 twice, the later one looked up
  Keystore* second = wallet.Keystore.Find(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->wallet, &wallet);
  EXPECT_EQ(wallet.Keystore.Items()[2], second);
  EXPECT_EQ(wallet.Keystore.Items()[1]->wallet, &wallet);

  CoinAddressInfo& net = second->AppendNetAddr(std::make_unique<CoinAddressInfo>());
  EXPECT_EQ(net.keystore, second);
  EXPECT_EQ(second->NetAddrs.back().get(), &net);
  // The back-reference is a plain pointer field, so the copy points at the keystore that owns the
  // original.
  CoinAddressInfo copy = net;  // a copy keeps its back-reference
  EXPECT_EQ(copy.keystore, second);
}

}  // namespace
}  // namespace keystore
