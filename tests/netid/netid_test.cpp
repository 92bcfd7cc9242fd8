// The network identity: the address text and its expiring cache, and the
// identity that the adapter builds from a key store's network and
// key-agreement entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "keystore/crypto/curve25519.h"
#include "keystore/crypto/digest.h"
#include "keystore/encoding/base58.h"
#include "keystore/fixtures.h"
#include "keystore/result/error.h"
#include "keystore/sealing/cbc.h"
#include "keystore/sealing/check_hash.h"
#include "keystore/store/chain_entries.h"
#include "netid/address_net.h"
#include "netid/expiring_lru.h"
#include "netid/id_info.h"
#include "netid/p2p_use_keystore.h"

namespace netid {
namespace {

using keystore::Fail;
using keystore::Keystore;
using keystore::testing::SealedKeystore;
using keystore::testing::Unhex;

TEST(AddressNetTest, Base58TextKeepsLeadingZeros) {
  // Each leading zero byte becomes one '1', so 32 zero bytes give 32 '1's, and no bytes give empty
  // text.
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {Bytes(32, 0), std::string(32, '1')},
      {Bytes{0x00, 0x01}, "12"},
      {Bytes{}, ""},
      {Unhex("00eb15231dfceb60925886b67d065299925915aeb172c06647"), "1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L"},
  };
  for (const auto& [bytes, text] : cases) {
    const AddressNet address{bytes};
    EXPECT_EQ(address.B58String(), text) << support::Hex(bytes);
    EXPECT_EQ(address.B58String(), text) << "again, from the cache: " << support::Hex(bytes);
  }
}

TEST(AddressNetTest, AddressIsTheDoubleSha256OfThePublicKey) {
  const Bytes puk = Unhex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  // Returns the address and an error that is falsy on success.
  auto [address, err] = BuildAddr(puk);
  ASSERT_FALSE(err) << err;
  const auto once = keystore::crypto::Sha256(puk).value;
  // The address is SHA-256 applied twice to the public key, with the length kAddrByteLength.
  EXPECT_EQ(address.bytes, keystore::ToBytes(keystore::crypto::Sha256(once).value));
  EXPECT_EQ(address.bytes.size(), kAddrByteLength);
}

// A cache of three entries living ten minutes, on a clock the test moves.
class ExpiringLruCacheTest : public ::testing::Test {
 protected:
  using Cache = ExpiringLruCache<std::string, int>;
  static constexpr auto kLifetime = std::chrono::minutes(10);

  // The only way the cache's time moves, so expiry can be tested to the nanosecond.
  void Advance(Cache::Clock::duration by) { now += by; }

  Cache::Clock::time_point now{};
  // Holds three entries, each living kLifetime, and reads time from now, which starts at the
  // clock's epoch.
  Cache cache{3, kLifetime, [this] { return now; }};
};

// a is put at 0 and lives until just before 10 min; b, put at 5 min, lives until just before 15
// min.
TEST_F(ExpiringLruCacheTest, EntriesExpireALifetimeAfterTheyWerePut) {
  cache.Put("a", 1);
  Advance(kLifetime / 2);
  EXPECT_EQ(cache.Get("a"), 1);  // a use does not lengthen the lifetime
  cache.Put("b", 2);
  Advance(kLifetime / 2 - std::chrono::nanoseconds(1));
  EXPECT_EQ(cache.Get("a"), 1);
  // Exactly one lifetime after the put, the entry is gone: the lifetime is half-open.
  Advance(std::chrono::nanoseconds(1));
  EXPECT_EQ(cache.Get("a"), std::nullopt);
  EXPECT_EQ(cache.Size(), 1u) << "an expired entry leaves when it is asked for";
  EXPECT_EQ(cache.Get("b"), 2);
  // Putting again starts a new lifetime.
  cache.Put("b", 3);
  // b was put again at 10 min, so at 1 ns short of 20 min it is still there.
  Advance(kLifetime - std::chrono::nanoseconds(1));
  EXPECT_EQ(cache.Get("b"), 3);
  EXPECT_EQ(cache.Get("never"), std::nullopt);
}

TEST_F(ExpiringLruCacheTest, AFullCacheLetsTheLeastRecentlyUsedGo) {
  cache.Put("a", 1);
  cache.Put("b", 2);
  cache.Put("c", 3);
  EXPECT_EQ(cache.Get("a"), 1);  // b is now the least recently used
  // Order before this put, least recent first: b, c, a; d takes b's place.
  cache.Put("d", 4);
  EXPECT_EQ(cache.Size(), 3u);
  EXPECT_EQ(cache.Get("b"), std::nullopt);
  EXPECT_EQ(cache.Get("a"), 1);
  EXPECT_EQ(cache.Get("c"), 3);
  EXPECT_EQ(cache.Get("d"), 4);
  // Replacing a value makes no room and uses the entry.
  cache.Put("a", 10);
  cache.Put("e", 5);
  EXPECT_EQ(cache.Get("a"), 10);
  EXPECT_EQ(cache.Get("c"), std::nullopt);
}

// Four threads over 40 keys in a 16-entry cache, so entries are evicted all the time; any value
// read must still be "v" + key.
TEST(ExpiringLruCacheConcurrencyTest, ThreadsSeeOnlyTheValuesOfTheirKeys) {
  ExpiringLruCache<std::string, std::string> cache(16, std::chrono::minutes(30));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, &wrong, t] {
      for (int i = 0; i < 2000; ++i) {
        // Steps of 7 mod 40 go through every key, and the threads' keys overlap.
        const std::string key = std::to_string((i * 7 + t) % 40);
        if (auto value = cache.Get(key); value && *value != "v" + key) ++wrong;
        cache.Put(key, "v" + key);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  // Concurrent puts must never push it past its capacity.
  EXPECT_LE(cache.Size(), 16u);
}

// V = 0x01020304 is signed as the bytes 04 03 02 01, followed by CPuk.
TEST(IdInfoTest, SignatureCoversTheIndexLittleEndianThenTheKeyAgreementKey) {
  const auto pair = keystore::crypto::Ed25519KeyPair(Bytes(32, 7)).value;
  IdInfo info;
  info.V = 0x01020304;
  info.CPuk.fill(0xcc);
  // A falsy return means the signing worked.
  ASSERT_FALSE(info.SignDHPuk(pair.privateKey));
  Bytes message = {0x04, 0x03, 0x02, 0x01};
  message.insert(message.end(), info.CPuk.begin(), info.CPuk.end());
  EXPECT_TRUE(keystore::crypto::Ed25519Verify(pair.publicKey, message, info.Sign));
  // The index taken big-endian must fail to verify, which pins the byte order.
  std::reverse(message.begin(), message.begin() + 4);
  EXPECT_FALSE(keystore::crypto::Ed25519Verify(pair.publicKey, message, info.Sign));
  // Only the first 32 of the private key's bytes: SignDHPuk returns an error and does not sign.
  EXPECT_TRUE(info.SignDHPuk(ByteView(pair.privateKey).first(32))) << "a 32-byte key is not a private key here";
}

constexpr std::string_view kSeedPassword = "seed-pw";
constexpr std::string_view kNetPassword = "net-pw";

// A key store with its network entry under kNetPassword and, unless told
// otherwise, its key-agreement entry under the same password, as user
// creation makes them.
class IdentityTest : public ::testing::Test {
 protected:
  // Builds and appends the network entry under kNetPassword, then opens its private key separately
  // from the adapter.
  void SetUp() override {
    auto [net, err] = keystore::store::buildNetAddrByHkdfChain(*keys, kSeedPassword, kNetPassword);
    ASSERT_TRUE(err.CheckSuccess()) << err;
    keys->AppendNetAddr(std::move(net));
    netPrk = Open(*keys->NetAddrs.back(), kNetPassword);
    // The last 32 of these 64 bytes are the network public key, as the identity test checks.
    ASSERT_EQ(netPrk.size(), 64u);
  }

  void AddDHEntry(std::string_view password) {
    auto [dh, err] = keystore::store::buildDHAddrByHkdfChain(*keys, kSeedPassword, password);
    ASSERT_TRUE(err.CheckSuccess()) << err;
    keys->AppendDHAddr(std::move(dh));
  }

  // The private key of an entry, opened apart from the adapter.
  keystore::SecureBytes Open(const keystore::CoinAddressInfo& entry, std::string_view password) const {
    // The sealing key comes from the password and the store's salt; the same salt is then passed
    // to the CBC decryption.
    const auto sealingKey = keystore::sealing::SealingKey(password, keys->Salt).value;
    return keystore::sealing::DecryptCBC(entry.CryptedPrk, sealingKey, keys->Salt).value;
  }

  std::unique_ptr<P2PUseKeystore> Adapter() {
    // The adapter gets a raw pointer to the fixture's key store.
    auto [adapter, err] = NewP2PUseKeystore(keys.get(), netPrk);
    EXPECT_FALSE(err) << err;
    return std::move(adapter);
  }

  std::unique_ptr<Keystore> keys = SealedKeystore(Unhex("009e604a6e419cd6a010ed980eea3d8a"), kSeedPassword);
  keystore::SecureBytes netPrk;
};

TEST_F(IdentityTest, IdentityOfTheKeyStoresEntries) {
  AddDHEntry(kNetPassword);
  const auto dhPrk = Open(*keys->DHAddrs.back(), kNetPassword);
  auto adapter = Adapter();
  auto [info, err] = BuildIdinfo(*adapter, kNetPassword);
  ASSERT_FALSE(err) << err;

  // EPuk is the last 32 bytes of the 64-byte network private key.
  EXPECT_EQ(info.EPuk, keystore::ToBytes(ByteView(netPrk).last(32)));
  const auto once = keystore::crypto::Sha256(info.EPuk).value;
  // Id is SHA-256 applied twice to EPuk, as BuildAddr does.
  EXPECT_EQ(info.Id.bytes, keystore::ToBytes(keystore::crypto::Sha256(once).value));
  EXPECT_EQ(info.CPuk, keystore::crypto::X25519PublicKey(dhPrk).value);
  EXPECT_EQ(info.V, 0u);
  // Index 0 signs as four zero bytes, followed by CPuk.
  Bytes message(4, 0);
  message.insert(message.end(), info.CPuk.begin(), info.CPuk.end());
  EXPECT_TRUE(keystore::crypto::Ed25519Verify(info.EPuk, message, info.Sign));
  EXPECT_EQ(info.Id.B58String(), keystore::encoding::Base58Encode(info.Id.bytes));

  // What the adapter answers on the way.
  EXPECT_EQ(adapter->GetNetAddrPwd(netPrk).value, kNetPassword);
  const DHKeyPair dh = adapter->GetDHKeyPair();
  // The first key-agreement entry has index 0.
  EXPECT_EQ(dh.Index, 0u);
  EXPECT_EQ(support::Hex(dh.KeyPair.PrivateKey.bytes), support::Hex(dhPrk));
}

TEST_F(IdentityTest, WrongNetworkPasswordGivesTheKeyStoresFailureAndNoIdentity) {
  AddDHEntry(kNetPassword);
  auto [info, err] = BuildIdinfo(*Adapter(), "wrong");
  // The error is the key store's own failure string for a wrong network password, and no part of
  // the identity is filled in.
  EXPECT_EQ(err, Fail(keystore::ERROR_code_netAddr_password_fail).String());
  EXPECT_TRUE(info.Id.bytes.empty());
  EXPECT_TRUE(info.EPuk.empty());
  EXPECT_TRUE(info.Sign.empty());
}

TEST_F(IdentityTest, UnreadableKeyAgreementKeyBuildsNoIdentity) {
  struct Case {
    const char* name;
    std::optional<std::string_view> dhPassword;  // none: no key-agreement entry
  };
  // A key-agreement entry under another password cannot be opened with the network password, and a
  // missing entry gives nothing to open; both must give a default-constructed key pair and no
  // identity.
  for (const Case& c : {Case{"key-agreement password of its own", "dh-pw"}, Case{"no key-agreement entry", {}}}) {
    SCOPED_TRACE(c.name);
    // Each case starts with no key-agreement entry.
    keys->DHAddrs.clear();
    if (c.dhPassword) AddDHEntry(*c.dhPassword);
    auto adapter = Adapter();
    const DHKeyPair dh = adapter->GetDHKeyPair();
    EXPECT_EQ(dh.KeyPair.PublicKey, keystore::Key());
    EXPECT_EQ(dh.KeyPair.PrivateKey, keystore::Key());
    auto [info, err] = BuildIdinfo(*adapter, kNetPassword);
    EXPECT_TRUE(err);
    EXPECT_TRUE(info.Sign.empty());
    EXPECT_TRUE(info.EPuk.empty());
  }
}

TEST_F(IdentityTest, AdapterNeedsAKeyStoreAndA64BytePrivateKey) {
  // Sizes 63, 65 and 0, and a null key store, must each give an error and no adapter.
  const std::vector<std::pair<Keystore*, std::size_t>> refused = {
      {keys.get(), 63}, {keys.get(), 65}, {keys.get(), 0}, {nullptr, 64}};
  for (const auto& [ks, size] : refused) {
    const Bytes prk(size, 1);
    auto [adapter, err] = NewP2PUseKeystore(ks, prk);
    EXPECT_TRUE(err) << size;
    EXPECT_EQ(adapter, nullptr);
  }
  // A key of the right size that is not the network key opens no password.
  auto [other, err] = NewP2PUseKeystore(keys.get(), Bytes(64, 1));
  ASSERT_FALSE(err) << err;
  EXPECT_EQ(other->GetNetAddrPwd(Bytes(64, 1)).err, Fail(keystore::ERROR_code_private_key_error).String());
  EXPECT_EQ(other->GetDHKeyPair().KeyPair.PublicKey, keystore::Key());
}

}  // namespace
}  // namespace netid
