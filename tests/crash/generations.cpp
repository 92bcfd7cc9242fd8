/*
 * Builds, for any generation number, a resource store and a wallet whose whole content follows
 * from that number, and saves them, encodes them or reads the number back. StoreGeneration and
 * WalletGeneration draw every field from a Mix seeded by the generation and an item index, so the
 * writer process saving through SaveStore or SaveWallet and the test computing StoreBytes or
 * WalletBytes arrive at the same content independently. StoreNumber reads the number from group
 * 0's Version, and WalletNumber parses it from the first keystore's nickname after kMarker. Counts
 * and text lengths also shift with the generation.
 */
#include "crash/generations.h"

#include <charconv>

#include "json/codec.h"
#include "keystore/coin/registry.h"
#include "keystore/file/store_file.h"
#include "keystore/file/wallet_file.h"

namespace crashtest {
namespace {

constexpr std::size_t kUsers = 500;
constexpr std::size_t kGroups = 50;
constexpr std::size_t kKeystores = 3;
constexpr std::uint32_t kAddresses = 50;
// The prefix of the first keystore's nickname, for example "generation 12"; WalletNumber finds no
// number without it.
constexpr std::string_view kMarker = "generation ";

// splitmix64: every field its own stream, so that two generations differ
// wherever they are compared.
class Mix {
 public:
  // The item is taken plus one, so item 0 still adds to the seed; each (generation, item) pair
  // starts its own sequence.
  Mix(std::uint64_t generation, std::uint64_t item)
      : state_(generation * 0x9E3779B97F4A7C15u ^ (item + 1) * 0xD1B54A32D192ED03u) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  std::string Text(std::size_t size,
                   std::string_view alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz") {
    std::string out(size, ' ');
    // Each character is alphabet[Next() % size]; Text(0) draws nothing and returns an empty
    // string.
    for (char& c : out) c = alphabet[Next() % alphabet.size()];
    return out;
  }
  std::string Hex(std::size_t digits) { return Text(digits, "0123456789abcdef"); }
  keystore::Bytes Bytes(std::size_t size) {
    keystore::Bytes out(size);
    // Keeps the low 8 bits of each draw.
    for (auto& b : out) b = static_cast<std::uint8_t>(Next());
    return out;
  }

 private:
  std::uint64_t state_;
};

im::UserPtr User(std::uint64_t generation, std::size_t slot) {
  Mix mix(generation, slot);
  auto user = std::make_shared<im::UserInfo_st>();
  user->UserAddr = mix.Text(50);
  user->EDPrk = mix.Hex(128);
  user->EDPuk = mix.Hex(64);
  user->CurPuk = mix.Hex(64);
  user->ChangePrk = mix.Hex(64);
  user->Mnemonic = mix.Text(90, "abcdefghijklmnopqrstuvwxyz ");
  // The suffix is 0 to 6 characters long. For generation 3 and slot 4, (3 + 4) % 7 = 0 gives "user
  // 4 ".
  user->Nickname = "user " + std::to_string(slot) + " " + mix.Text((generation + slot) % 7);
  user->AvatarId = static_cast<std::int64_t>(mix.Next() % 1000);
  user->AvatarUrl = "avatars/" + mix.Text(24);
  user->Version = static_cast<std::int64_t>(generation);
  return user;
}

// Draws from the caller's Mix in a fixed order, so the order of Entry calls in WalletGeneration
// fixes every later value.
std::unique_ptr<keystore::CoinAddressInfo> Entry(Mix& mix, const std::string& coin, std::uint32_t index) {
  auto entry = std::make_unique<keystore::CoinAddressInfo>();
  entry->CoinName = coin;
  entry->Purpose = 0x8000002C;
  entry->CoinType = static_cast<std::uint32_t>(mix.Next());
  entry->Account = 0x80000000;
  entry->Index = index;
  entry->Nickname = mix.Text(mix.Next() % 12);
  // The 20 address bytes are drawn only when a factory exists for the coin, so the draws for the
  // later fields depend on this lookup.
  if (const auto builder = keystore::coin::GetCoinTypeFactory(coin)) entry->Addr = builder->NewAddress(mix.Bytes(20));
  entry->CryptedPuk = mix.Bytes(48);
  entry->CryptedPrk = mix.Bytes(48);
  entry->CheckHash = mix.Bytes(32);
  entry->PrkEncryptPwd = mix.Bytes(32);
  entry->PrkEncryptPwdCheckHash = mix.Bytes(32);
  return entry;
}

im::Resource_st StoreGeneration(std::uint64_t generation) {
  im::Resource_st content;
  // 500, 501 or 502 slots: generation 4 gives 4 % 3 = 1, so 501.
  content.Users.resize(kUsers + generation % 3);
  for (std::size_t slot = 0; slot < content.Users.size(); ++slot) {
    // Slots where (slot + generation) % 13 == 0 stay null. Generation 1 empties slots 12, 25 and
    // so on.
    if ((slot + generation) % 13 != 0) content.Users[slot] = User(generation, slot);
  }
  content.Groups.resize(kGroups);
  for (std::size_t slot = 0; slot < kGroups; ++slot) {
    // Items from kUsers * 2 on lie beyond every user slot (at most 501), so group streams never
    // repeat a user's stream.
    Mix mix(generation, kUsers * 2 + slot);
    const auto status = static_cast<std::int64_t>((generation + slot) % 3);
    content.Groups[slot] = std::make_shared<im::GroupInfo_st>(
        im::GroupInfo_st{mix.Text(50), status, static_cast<std::int64_t>(generation)});
  }
  return content;
}

// A fresh store filled with `content`, every slot through the store's own setters.
void Fill(im::ResourceStore& store, const im::Resource_st& content) {
  // Ready takes the counts first. The setters then receive every slot, null users included.
  store.Ready(content.Groups.size(), content.Users.size());
  for (std::size_t slot = 0; slot < content.Users.size(); ++slot) store.SetUser(slot, content.Users[slot]);
  for (std::size_t slot = 0; slot < content.Groups.size(); ++slot) store.SetGroup(slot, content.Groups[slot]);
}

// Saving to `path`; a wallet of no store when it is empty.
std::unique_ptr<keystore::Wallet> WalletGeneration(std::uint64_t generation, const std::string& path = "") {
  // With an empty path the wallet gets no store file, which is enough for WalletBytes since it
  // only encodes.
  auto wallet =
      std::make_unique<keystore::Wallet>(path, "Test", path.empty() ? nullptr : keystore::file::NewStoreFile(path));
  for (std::size_t k = 0; k < kKeystores; ++k) {
    Mix mix(generation, k);
    auto keystore = std::make_unique<keystore::Keystore>();
    keystore->KeystoreIndex = static_cast<std::int64_t>(k + 1);
    // Only keystore 0 carries the generation. The others get generation % 9 random characters.
    keystore->Nickname = k == 0 ? std::string(kMarker) + std::to_string(generation) : mix.Text(generation % 9);
    keystore->CryptedSeed = mix.Bytes(80);
    keystore->Salt = mix.Bytes(16);
    keystore->Rounds = 4096 + generation % 7;
    keystore->CheckHash = mix.Bytes(32);
    keystore->Version = 2;
    for (std::uint32_t i = 0; i < kAddresses; ++i) keystore->AddAddr(Entry(mix, "QVZ", i));
    for (std::uint32_t i = 0; i < 2; ++i) keystore->AppendNetAddr(Entry(mix, "", i));
    for (std::uint32_t i = 0; i < 2; ++i) keystore->AppendDHAddr(Entry(mix, "", i));
    for (std::uint32_t i = 0; i < 5; ++i) keystore->AddAddrOther(Entry(mix, "ETH", i));
    wallet->AddKeystore(std::move(keystore));
  }
  wallet->KeystoreIndexIncrement = static_cast<std::int64_t>(kKeystores);
  // Cycles through 1 to 3; generation 5 gives 1 + 5 % 3 = 3.
  wallet->UseKeystore = static_cast<std::int64_t>(1 + generation % kKeystores);
  // Item kKeystores follows the items 0 to 2 used by the keystores, so this stream is distinct
  // from theirs.
  Mix mix(generation, kKeystores);
  wallet->PrkCoinAddrs.Salt = mix.Bytes(16);
  wallet->PrkCoinAddrs.Rounds = 4096;
  wallet->PrkCoinAddrs.Version = 2;
  for (std::uint32_t i = 0; i < 3; ++i) {
    auto entry = Entry(mix, "BTC", i);
    const std::string key = keystore::OtherAddressKey(entry->CoinName, entry->Index);
    wallet->PrkCoinAddrs.Addrs.Add(key, std::move(entry));
  }
  wallet->Prks.Salt = mix.Bytes(16);
  wallet->Prks.Rounds = 4096;
  wallet->Prks.CheckHash = mix.Bytes(64);
  for (std::uint32_t i = 0; i < 4; ++i) {
    auto info = std::make_unique<keystore::PrkInfo>(keystore::PrkInfo{i, mix.Text(i), mix.Bytes(48)});
    wallet->Prks.PrkList.Add(i, std::move(info));
  }
  return wallet;
}

}  // namespace

std::optional<std::uint64_t> StoreNumber(const im::Resource_st& content) {
  // A missing group 0 or a Version below 1 counts as no number, so generation 0 can never be
  // reported.
  if (content.Groups.empty() || !content.Groups[0] || content.Groups[0]->Version < 1) return std::nullopt;
  return static_cast<std::uint64_t>(content.Groups[0]->Version);
}

std::string StoreBytes(std::uint64_t generation) { return json::encode(StoreGeneration(generation)); }

std::optional<std::uint64_t> WalletNumber(const keystore::Wallet& wallet) {
  const auto keystores = wallet.Keystore.Items();
  if (keystores.empty() || !keystores.front()->Nickname.starts_with(kMarker)) return std::nullopt;
  const std::string_view digits = std::string_view(keystores.front()->Nickname).substr(kMarker.size());
  std::uint64_t generation = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), generation);
  // Rejects trailing characters ("generation 12x"), overflow and 0.
  if (ec != std::errc() || end != digits.data() + digits.size() || generation < 1) return std::nullopt;
  return generation;
}

std::string WalletBytes(std::uint64_t generation) {
  // Expected bytes of a saved wallet: the same generation built without a store, then encoded.
  return std::string(keystore::AsText(keystore::Proto(*WalletGeneration(generation)).value));
}

std::string SaveStore(const std::string& file, std::uint64_t generation) {
  im::ResourceStore store;
  Fill(store, StoreGeneration(generation));
  const auto err = store.Save(file);
  // An empty string means success, which the tests compare against "".
  return err ? err.Text() : std::string();
}

std::string SaveWallet(const std::string& file, std::uint64_t generation) {
  const auto wallet = WalletGeneration(generation, file);
  const auto err = keystore::Save(*wallet);
  return err.CheckFail() ? err.String() : std::string();
}

}  // namespace crashtest
